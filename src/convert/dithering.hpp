#pragma once
// Turns rows of linear light into the pixel values (the three plane bits, 0-7) a display shows
// closest to them. Colour display: each pixel the nearest of the eight colours it shows (8 to
// 15), measured in OKLab, so "nearest" is what the eye sees as nearest. Monochrome display: lit
// (all three bits) or not, by linear luminance. What a pixel can't show is made up for by its
// neighbours, in linear light so that an area's mix of colours gives the area's light.

#include <array>
#include <cstdint>
#include <vector>

#include "display/row_display.hpp"

namespace triplane::convert {

enum class DitherKind {
    diffusion,  // Floyd-Steinberg error diffusion, serpentine
    ordered,    // an 8x8 Bayer threshold matrix
    none,       // each pixel on its own
};

// Linear light of one pixel: red, green, blue.
using LinearRgb = std::array<float, 3>;

// The colour display's eight colours in linear light, indexed by their plane bits.
const std::array<LinearRgb, 8>& display_colours();

// The plane bits of the display colour nearest `colour` in OKLab.
std::uint8_t nearest_display_colour(const LinearRgb& colour);

// One picture's rows, top down: keeps the error carried to the next row.
class RowDithering {
public:
    RowDithering(display_kind display, DitherKind dither, std::uint32_t width);

    // `linear`: 3 floats a pixel of the row; `values`: one byte a pixel, 0-7.
    void next_row(const float* linear, std::uint8_t* values);

private:
    void diffuse_colour(const float* linear, std::uint8_t* values);
    void diffuse_monochrome(const float* linear, std::uint8_t* values);
    void threshold(const float* linear, std::uint8_t* values);

    display_kind display_;
    DitherKind dither_;
    std::uint32_t width_;
    std::uint32_t row_ = 0;
    // Error carried to this row and the next, one pixel of margin each side: 3 values a pixel
    // on the colour display, 1 on the monochrome one.
    std::vector<float> this_row_;
    std::vector<float> next_row_;
};

}  // namespace triplane::convert
