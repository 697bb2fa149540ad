#pragma once
// One screen row's bit planes turned into packed palette indices or RGB, eight pixels (one plane
// byte) at a time through tables, so no step looks at a single pixel.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/video_modes.hpp"

namespace triplane::platform {

// The pixels as 4-bit indices, two a byte, the left one in the high nibble (a 4-bit PNG row):
// bit k of a pixel's index comes from planes[k]. Each plane holds `bytes` bytes, bit 7 of a byte
// its leftmost pixel; at most four planes; `out` holds 4 * bytes bytes.
void planes_to_nibbles(std::span<const std::uint8_t* const> planes, std::size_t bytes,
                       std::uint8_t* out);

// The same indices one a byte; `out` holds 8 * bytes bytes.
void planes_to_indices(std::span<const std::uint8_t* const> planes, std::size_t bytes,
                       std::uint8_t* out);

// A palette's colours for every byte of two 4-bit indices: six RGB bytes a byte of indices.
class PixelPairColours {
public:
    // Indices beyond the palette come out black.
    explicit PixelPairColours(std::span<const Rgb8> palette);

    // `nibbles` holds `pairs` bytes as planes_to_nibbles makes them; `rgb` gets 6 * pairs bytes.
    void to_rgb(const std::uint8_t* nibbles, std::size_t pairs, std::uint8_t* rgb) const;

private:
    std::array<std::array<std::uint8_t, 6>, 256> colours_{};
};

}  // namespace triplane::platform
