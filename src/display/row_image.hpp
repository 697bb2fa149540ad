#pragma once
// The one-row planar picture handed to put_image: a width word (640) and a height word (1),
// low byte first, then four plane rows of 80 bytes; plane row k feeds bit plane k.

#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t row_image_width = 640;
inline constexpr std::size_t row_image_head_size = 4;
inline constexpr std::size_t plane_row_size = row_image_width / 8;
inline constexpr std::size_t row_image_planes = 4;
inline constexpr std::size_t row_image_size = row_image_head_size + row_image_planes * plane_row_size;

constexpr std::size_t plane_row_offset(std::size_t plane) {
    return row_image_head_size + plane * plane_row_size;
}
