#pragma once
// Sixel images through libsixel, in the mode's own palette: no quantising, no dithering.

#include <memory>

#include "platform/terminal/painter.hpp"

namespace triplane::platform::terminal {

// `limit`: the largest image the terminal takes (zero: unknown, no cap).
std::unique_ptr<Painter> make_sixel_painter(PixelSize limit);

// The sixel data (DCS ... ST) for palette indices `pixels` of `size`, with `palette` as the
// colour registers. Empty on failure.
std::string encode_sixel(const std::vector<std::uint8_t>& pixels, PixelSize size,
                         std::span<const Rgb8> palette);

}  // namespace triplane::platform::terminal
