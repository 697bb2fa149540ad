#pragma once
// Expands one packed row into `count` bytes.
//
// The packed row is a sequence of runs, each a run byte (kind in bits 7-6, length - 1 in bits
// 5-0) and the data bytes of its kind. Only the count ends it. A run that starts below the count
// is written whole, so `destination` needs room for count + 63 bytes, and the packed bytes must
// hold every byte the runs need: at most 2 * count + 63. A count of 0 reads and writes nothing.

#include <cstdint>

void decode_row(const std::uint8_t* packed, std::uint8_t* destination, std::uint16_t count);
