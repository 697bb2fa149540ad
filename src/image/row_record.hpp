#pragma once
// One row's whole record as a file holds it: the record length, then the row's runs as the row
// encoder codes them.

#include <cstddef>
#include <cstdint>

#include "image/image_format.hpp"
#include "image/row_encoder.hpp"

// Room `record` needs for a row of `count` decoded bytes.
constexpr std::size_t record_size_limit(std::size_t count) {
    return record_length_size + encoded_size_limit(count);
}

// Codes `count` decoded bytes into `record` (record_size_limit(count) bytes) and returns the
// record's size, its length bytes included.
std::size_t encode_record(const std::uint8_t* decoded, std::uint16_t count, std::uint8_t* record);
