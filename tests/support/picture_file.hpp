#pragma once
// Builds picture files for the tests, from raw packed rows or from pixel values.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace triplane::testing {

using Bytes = std::vector<std::uint8_t>;

// The header for width and height, then one record per packed row.
Bytes picture_file(std::uint16_t width, std::int16_t height, const std::vector<Bytes>& packed_rows);

// One record (two length bytes, then the bytes) whose length field says `record_length`.
Bytes row_record(std::uint16_t record_length, const Bytes& packed);

// A whole picture of pixel values 0-7 (plane 0 the lowest bit), each row coded by the row
// encoder, as the sample generator writes it.
Bytes encoded_picture(std::uint16_t width, std::int16_t height,
                      const std::function<int(int x, int y)>& value);

// Where row `row`'s record starts in a picture file (its size for the row after the last).
std::size_t picture_file_offset_of_row(const Bytes& file, int row);

}  // namespace triplane::testing
