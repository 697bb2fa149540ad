#pragma once
// Scaling the screen to an exact pixel size for the terminal. Nothing is blended: every output
// pixel is one of the screen's own palette indices, from the screen pixels under it.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/emulated_adapter.hpp"
#include "platform/screen_geometry.hpp"

namespace triplane::platform::terminal {

// The screen's palette indices, row by row, as the adapter holds them now.
std::vector<std::uint8_t> screen_indices(const EmulatedAdapter& screen);

// `source` (source_size, row by row) scaled to `target`: output pixel (x, y) takes the source
// pixel under its centre, so each source pixel covers a run of equal length within one pixel.
std::vector<std::uint8_t> scale_nearest(std::span<const std::uint8_t> source, PixelSize source_size,
                                        PixelSize target);

// Like scale_nearest along an axis that grows or keeps its length; along an axis that shrinks,
// output pixel (x, y) takes the index most frequent among the source pixels whose centres lie in
// it (each source pixel counts for exactly one output pixel), the higher index on a tie. In both
// palettes the higher index is the drawn or brighter colour, so an even split keeps a one-pixel
// line rather than the ground it is drawn on.
std::vector<std::uint8_t> scale_by_majority(std::span<const std::uint8_t> source,
                                            PixelSize source_size, PixelSize target);

}  // namespace triplane::platform::terminal
