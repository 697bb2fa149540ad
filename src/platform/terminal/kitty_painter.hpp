#pragma once
// Images in the kitty graphics protocol: the exact RGB pixels at 1x and above (a picture smaller
// than the screen along either axis is the screen reduced by area), zlib-compressed, sent in
// chunks under one image id, and deleted from the terminal again on erase().

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/terminal/painter.hpp"

namespace triplane::platform::terminal {

std::unique_ptr<Painter> make_kitty_painter(std::uint32_t image_id);

// The escape sequences that transmit and place `rgb` (3 bytes a pixel) of `size` at the cursor,
// `x_offset`/`y_offset` pixels into its cell, without moving the cursor.
std::string kitty_image(const std::vector<std::uint8_t>& rgb, PixelSize size, int x_offset,
                        int y_offset, std::uint32_t image_id);

// Deletes the image and frees its data.
std::string kitty_delete(std::uint32_t image_id);

std::string base64(const std::vector<std::uint8_t>& bytes);

}  // namespace triplane::platform::terminal
