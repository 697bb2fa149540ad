/*
 * Reads and writes the little-endian header fields and big-endian record lengths byte by byte, so
 * neither alignment nor the processor's byte order matters. Sizes are cast back to 16 bits after
 * each sum, which makes them wrap modulo 65536.
 */
#include "image/image_format.hpp"

#include <cstring>

namespace {

std::uint16_t load_little_endian(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

void store_little_endian(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::uint16_t header_width(const std::uint8_t* header) {
    return load_little_endian(header + header_width_offset);
}

// The 16 bits are reinterpreted as signed: bytes FF FF give -1.
std::int16_t header_height(const std::uint8_t* header) {
    return static_cast<std::int16_t>(load_little_endian(header + header_height_offset));
}

std::uint16_t plane_stride(std::uint16_t width) {
    const auto rounded = static_cast<std::uint16_t>(width + 15);  // wraps to 0..14 from 65521 on
    // Width 640 gives 655 >> 4 = 40 words, so 80 bytes; a wrapped width gives 0.
    return static_cast<std::uint16_t>((rounded >> 4) * 2);
}

std::uint16_t decode_count(std::uint16_t plane_stride) {
    return static_cast<std::uint16_t>(3 * plane_stride);
}

// Lengths below 2 wrap: 1 gives 65535 and 0 gives 65534.
std::uint16_t packed_length(std::uint8_t length_high, std::uint8_t length_low) {
    const auto record_length = static_cast<std::uint16_t>(length_high * 256 + length_low);
    return static_cast<std::uint16_t>(record_length - record_length_size);
}

void store_image_header(std::uint8_t* header, std::uint16_t width, std::int16_t height) {
    // Clears every byte outside the two fields, so it must come first.
    std::memset(header, 0, image_header_size);
    store_little_endian(header + header_width_offset, width);
    store_little_endian(header + header_height_offset, static_cast<std::uint16_t>(height));
}

void store_record_length(std::uint8_t* length_bytes, std::uint16_t packed_length) {
    const auto record_length = static_cast<std::uint16_t>(packed_length + record_length_size);
    length_bytes[0] = static_cast<std::uint8_t>(record_length >> 8);
    length_bytes[1] = static_cast<std::uint8_t>(record_length & 0xFF);
}
