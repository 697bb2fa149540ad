#pragma once
// Fitting the screen into the terminal and scaling it to an exact pixel size.
// Nearest-neighbour only: every output pixel is one of the screen's own palette indices.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/emulated_adapter.hpp"

namespace triplane::platform::terminal {

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The largest size of shape aspect_x:aspect_y that fits in `area` (zero when nothing fits).
PixelSize fit_aspect(PixelSize area, int aspect_x, int aspect_y);

// The screen's palette indices, row by row, as the adapter holds them now.
std::vector<std::uint8_t> screen_indices(const EmulatedAdapter& screen);

// `source` (source_size, row by row) scaled to `target`: output pixel (x, y) takes the source
// pixel under its centre, so each source pixel covers a run of equal length within one pixel.
std::vector<std::uint8_t> scale_nearest(std::span<const std::uint8_t> source, PixelSize source_size,
                                        PixelSize target);

}  // namespace triplane::platform::terminal
