/*
 * Defines the storage the row loop shares and wipes it on request.
 */
#include "viewer/buffers.hpp"

#include <cstring>

std::uint8_t header_buffer[image_header_size];
std::uint8_t packed_buffer[packed_buffer_size];
std::uint8_t decode_buffer[decode_buffer_size];
std::uint8_t row_image[row_image_size];

void clear_viewer_buffers() {
    // These are arrays here, not pointers, so sizeof yields the full byte count.
    std::memset(header_buffer, 0, sizeof header_buffer);
    std::memset(packed_buffer, 0, sizeof packed_buffer);
    std::memset(decode_buffer, 0, sizeof decode_buffer);
    std::memset(row_image, 0, sizeof row_image);
}
