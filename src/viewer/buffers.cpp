#include "viewer/buffers.hpp"

std::uint8_t header_buffer[image_header_size];
std::uint8_t packed_buffer[packed_buffer_size];
std::uint8_t decode_buffer[decode_buffer_size];
std::uint8_t row_image[row_image_size];
