#pragma once
// Scaling an RGB picture to the size it is shown at. Along an axis that shrinks, each shown
// pixel is the average, in linear light, of the source pixels it covers (each weighted by how
// much of it is covered), so a one-pixel line never vanishes; along an axis shown at 1x or
// more, each shown pixel is the source pixel under its centre, so pixels stay crisp and exact.
// Pure: bytes in, bytes out.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/screen_geometry.hpp"

namespace triplane::platform {

// Whether `target` shows `source` with fewer pixels along either axis, so that resample_rgb
// blends rather than only repeating pixels.
constexpr bool reduces(PixelSize source, PixelSize target) {
    return target.width < source.width || target.height < source.height;
}

// `source`: 3 bytes a pixel, rows top down, source_size.width * source_size.height pixels.
// Empty when either size is empty or `source` is too short.
std::vector<std::uint8_t> resample_rgb(std::span<const std::uint8_t> source, PixelSize source_size,
                                       PixelSize target);

}  // namespace triplane::platform
