#pragma once
// Writes 8-bit RGB pixels as a PNG with a pHYs chunk for the pixel shape. Prints nothing.

#include <cstdint>
#include <cstdio>

namespace triplane::platform {

struct RgbPicture {
    std::uint32_t width;
    std::uint32_t height;
    const std::uint8_t* pixels;  // width * height * 3 bytes, rows top down
    std::uint32_t pixels_per_unit_x;
    std::uint32_t pixels_per_unit_y;
};

// False when libpng or the stream failed; the stream is left open for the caller.
bool write_png(std::FILE* file, const RgbPicture& picture);

}  // namespace triplane::platform
