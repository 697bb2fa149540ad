#pragma once
// Layout of a picture file: a fixed header, then one length-prefixed record per pixel row.
// Every number here is 16 bits wide and wraps modulo 65536, as the files were written.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t image_header_size = 522;
inline constexpr std::size_t header_width_offset = 2;   // unsigned, little-endian
inline constexpr std::size_t header_height_offset = 4;  // signed, little-endian

// A row record starts with its length, big-endian, counting its own two bytes.
inline constexpr std::size_t record_length_size = 2;

// The largest values the 16-bit fields allow, and the buffer sizes that follow from them.
inline constexpr std::size_t max_packed_length = 65535;   // record_length 1 wraps to this
inline constexpr std::size_t max_plane_stride = 8190;     // width 65520
inline constexpr std::size_t max_decode_count = 3 * max_plane_stride;
inline constexpr std::size_t max_run_length = 64;
inline constexpr std::size_t max_decode_overrun = max_run_length - 1;

std::uint16_t header_width(const std::uint8_t* header);
std::int16_t header_height(const std::uint8_t* header);

// Bytes of one plane of one row: the width rounded up to whole 16-pixel words.
std::uint16_t plane_stride(std::uint16_t width);

// Bytes the decoder is asked for per row: the three planes back to back.
std::uint16_t decode_count(std::uint16_t plane_stride);

std::uint16_t packed_length(std::uint8_t length_high, std::uint8_t length_low);

// Writer side: a zeroed header carrying width and height, and the two length bytes of a record.
void store_image_header(std::uint8_t* header, std::uint16_t width, std::int16_t height);
void store_record_length(std::uint8_t* length_bytes, std::uint16_t packed_length);
