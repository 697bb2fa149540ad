#pragma once
// Sixel images through libsixel. At 1x and above in the mode's own palette: no quantising, no
// dithering. A picture smaller than the screen along either axis is the screen reduced by area,
// quantised to the terminal's colour registers, without dithering.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/terminal/painter.hpp"

namespace triplane::platform::terminal {

// `limit`: the largest image the terminal takes (zero: unknown, no cap). `colour_registers`: how
// many colours the terminal holds at once (zero: unknown).
std::unique_ptr<Painter> make_sixel_painter(PixelSize limit, int colour_registers);

// The sixel data (DCS ... ST) for palette indices `pixels` of `size`, with `palette` as the
// colour registers. Empty on failure.
std::string encode_sixel(const std::vector<std::uint8_t>& pixels, PixelSize size,
                         std::span<const Rgb8> palette);

// The same data handed to `write` piece by piece as libsixel makes it; `pixels` may be
// overwritten. False when the encoding failed (some pieces may have been written).
bool encode_sixel_to(std::span<std::uint8_t> pixels, PixelSize size,
                     std::span<const Rgb8> palette, const Painter::Sink& write);

// The sixel data for `rgb` (3 bytes a pixel) of `size`, quantised to at most `colours` colour
// registers (2 to 256). A register close to one of `true_colours` (the screen's own) takes that
// colour exactly, so the areas the reduction left alone keep their true colour. Empty on failure.
std::string encode_sixel_rgb(const std::vector<std::uint8_t>& rgb, PixelSize size, int colours,
                             std::span<const Rgb8> true_colours);

}  // namespace triplane::platform::terminal
