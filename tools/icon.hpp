#pragma once
// The program's icon: three bit planes (blue, green and red squares) stacked corner to corner,
// each overlap in the colour the colour display gives the bits set there, drawn at pixel sizes
// on the sample canvas and written as a PNG with a transparent background and a dark outline.
// data/triplane.svg is the same drawing as a vector picture.

#include <filesystem>

#include "sample_canvas.hpp"

namespace triplane::samples {

inline constexpr int min_icon_size = 16;
inline constexpr int max_icon_size = 1024;

// A size x size canvas: each pixel's value holds the bit of every plane square covering it,
// 0 where none does. Throws std::invalid_argument outside min_icon_size to max_icon_size.
SampleCanvas make_icon(int size);

// The outline's width in pixels at this size: 8 of 256, at least one pixel.
int icon_outline_width(int size);

// Writes the icon as a palette PNG: value 0 clear, except within the outline's width of a
// plane, which is the colour display's dark grey; values 1 to 7 its colours 9 to 15. Written
// through the output file writer. Throws std::runtime_error with a sentence naming the file.
void write_icon_png(const SampleCanvas& icon, const std::filesystem::path& path);

}  // namespace triplane::samples
