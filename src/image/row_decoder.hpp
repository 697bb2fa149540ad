#pragma once
// Expands one packed row into `count` bytes.
//
// The packed row is a sequence of runs, each a run byte (kind in bits 7-6, length - 1 in bits
// 5-0) and the data bytes of its kind. Only the count ends it. A run that starts below the count
// is written whole, so `destination` needs room for count + 63 bytes, and the packed bytes must
// hold every byte the runs need: at most 2 * count + 63. A count of 0 reads and writes nothing.
//
// The count is at most max_decode_count (24570), the largest a file's width can ask for; the
// 16-bit positions inside hold every run of such a row. A larger count is the caller's fault
// and stops the process at once rather than letting the positions wrap.

#include <cstdint>

#include "image/image_format.hpp"

void decode_row(const std::uint8_t* packed, std::uint8_t* destination, std::uint16_t count);

// The same, always in the build for any processor of the kind (on x86-64, SSE2 only), which
// decode_row uses where the processor has nothing wider; for tests that check both builds.
void decode_row_plain(const std::uint8_t* packed, std::uint8_t* destination, std::uint16_t count);
