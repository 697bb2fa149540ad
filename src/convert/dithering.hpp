#pragma once
// Turns rows of linear light into the pixel values (the three plane bits, 0-7) a display shows
// closest to them. Colour display: each pixel the nearest of the eight colours it shows (8 to
// 15), measured in OKLab, so "nearest" is what the eye sees as nearest. Monochrome display: lit
// (all three bits) or not, by linear luminance. What a pixel can't show is made up for by its
// neighbours, in linear light so that an area's mix of colours gives the area's light.

#include <array>
#include <bit>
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

// Remembers the nearest display colour of the last colours looked up, keyed by their exact
// bits: pictures of few colours, and dithering that reaches only a few, find most pixels here
// instead of measuring them in OKLab again. The answers are nearest_display_colour's own.
class NearestColourCache {
public:
    NearestColourCache();

    std::uint8_t nearest(float red, float green, float blue) {
        const std::uint32_t r = std::bit_cast<std::uint32_t>(red);
        const std::uint32_t g = std::bit_cast<std::uint32_t>(green);
        const std::uint32_t b = std::bit_cast<std::uint32_t>(blue);
        const std::uint32_t mixed = r * 0x9E3779B1U ^ g * 0x85EBCA77U ^ b * 0xC2B2AE3DU;
        Entry& entry = table_[(mixed ^ (mixed >> 15)) % entries];
        if (entry.red != r || entry.green != g || entry.blue != b) {
            entry = {r, g, b, nearest_display_colour({red, green, blue})};
        }
        return entry.value;
    }

private:
    // Every entry holds a colour's bits and its answer, black's to begin with.
    struct Entry {
        std::uint32_t red;
        std::uint32_t green;
        std::uint32_t blue;
        std::uint8_t value;
    };
    static constexpr std::size_t entries = 4096;

    std::vector<Entry> table_;
};

// Linear light of `width` pixels of 8-bit sRGB and alpha: red, green and blue, each composed
// over black (alpha is the share of the pixel the colour covers).
void linear_of_rgba(const std::uint8_t* rgba, std::uint32_t width, float* linear);

// One picture's rows, top down: keeps the error carried to the next row.
class RowDithering {
public:
    RowDithering(display_kind display, DitherKind dither, std::uint32_t width);

    // `rgba`: 4 bytes a pixel, 8-bit sRGB and alpha; `values`: one byte a pixel, 0-7.
    void next_row(const std::uint8_t* rgba, std::uint8_t* values);

private:
    // A pixel's answer when no error is carried to it, which its four bytes alone decide.
    struct PixelAnswer {
        std::uint32_t rgba;
        std::uint8_t value;
        bool shown_exactly;  // the colour shows the pixel's light as it is: no error to carry
    };
    static constexpr std::size_t pixel_answers = 1024;
    PixelAnswer answer_of(const std::uint8_t* pixel, std::uint32_t key);
    PixelAnswer& remembered_answer(const std::uint8_t* pixel);
    bool shown_exactly(const std::uint8_t* rgba, std::uint8_t* values);

    void diffuse_colour(const std::uint8_t* rgba, std::uint8_t* values);
    void diffuse_monochrome(const float* linear, std::uint8_t* values);
    void threshold(const float* linear, std::uint8_t* values);

    display_kind display_;
    DitherKind dither_;
    std::uint32_t width_;
    std::uint32_t row_ = 0;
    NearestColourCache nearest_;
    // The last pixels seen with no error carried to them, by their bytes: pictures of few
    // colours mostly find their pixels here.
    std::vector<PixelAnswer> pixel_answers_;
    std::vector<float> linear_;  // the row in linear light, where the bytes are not enough
    // Error carried to this row and the next, one pixel of margin each side: 3 values a pixel
    // on the colour display, 1 on the monochrome one.
    std::vector<float> this_row_;
    std::vector<float> next_row_;
    bool nothing_carried_ = true;  // this_row_ holds only zeros
};

}  // namespace triplane::convert
