#pragma once
// The viewer's four fixed buffers. Zero at start, alive for the whole run and reused by every
// row; what a row leaves beyond the part the next row overwrites stays and can be seen by it.
// Sized to the 16-bit limits of the file's fields, so no row can read or write past them.

#include <cstddef>
#include <cstdint>

#include "display/row_image.hpp"
#include "image/image_format.hpp"

inline constexpr std::size_t packed_buffer_size = max_packed_length;
inline constexpr std::size_t decode_buffer_size = max_decode_count + max_decode_overrun;

extern std::uint8_t header_buffer[image_header_size];
extern std::uint8_t packed_buffer[packed_buffer_size];
extern std::uint8_t decode_buffer[decode_buffer_size];
extern std::uint8_t row_image[row_image_size];

// Zeroes all four, as at start, for a caller that runs the viewer's row loop more than once.
void clear_viewer_buffers();
