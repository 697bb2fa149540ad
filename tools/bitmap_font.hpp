#pragma once
// A small built-in bitmap font for the sample pictures: 5×7 glyphs for A-Z, 0-9, space and a
// few marks, one pixel apart across and three between lines.

#include <array>
#include <cstdint>
#include <optional>

namespace triplane::samples {

inline constexpr int glyph_width = 5;
inline constexpr int glyph_height = 7;
inline constexpr int glyph_advance = glyph_width + 1;
inline constexpr int line_advance = glyph_height + 3;

// One row a byte, top row first; bit 4 is the leftmost pixel.
using Glyph = std::array<std::uint8_t, glyph_height>;

// The glyph for `c`, or nothing when the font has none (lower case included).
std::optional<Glyph> find_glyph(char c);

}  // namespace triplane::samples
