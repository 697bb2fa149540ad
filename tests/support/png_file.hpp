#pragma once
// PNGs of every kind libpng writes (grey, RGB, palette, with alpha or transparency, 1 to 16
// bits, interlaced or not), made in memory for the tests.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace triplane::testing {

struct PngKind {
    int colour_type = 2;  // libpng's PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bit_depth = 8;
    bool interlaced = false;
    std::vector<std::array<std::uint8_t, 3>> palette;  // palette PNGs only
    std::vector<std::uint8_t> palette_alpha;           // a tRNS chunk for the first entries
};

// The samples of pixel (x, y), as many as the colour type has (a palette index for palette
// PNGs), each within the bit depth.
using PngSamples = std::function<std::array<std::uint16_t, 4>(int x, int y)>;

std::vector<std::uint8_t> png_file(std::uint32_t width, std::uint32_t height, const PngKind& kind,
                                   const PngSamples& samples);

// A PNG that is only its signature and a header chunk announcing `width` x `height` 8-bit RGB
// pixels: no pixel data at all.
std::vector<std::uint8_t> png_header_only(std::uint32_t width, std::uint32_t height);

}  // namespace triplane::testing
