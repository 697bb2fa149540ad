#pragma once
// The graphics modes of the emulated adapter and their colours. Their numbers and sizes are the
// display services' own; the pixel shapes follow from the sizes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>

#include "display/graphics_service.hpp"

namespace triplane::platform {

struct Rgb8 {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

struct VideoMode {
    std::int16_t number;
    int width;
    int height;
    int bit_planes;
    // Shape of one pixel on the 4:3 monitor these modes filled, as PNG's pHYs gives it:
    // pixels per unit across and down (see make_video_mode). Both modes have pixels taller
    // than wide.
    int pixels_per_unit_x;
    int pixels_per_unit_y;
    std::span<const Rgb8> palette;  // indexed by the pixel's bit-plane value
};

// Every mode fills the monitor's 4:3 picture area.
inline constexpr int monitor_aspect_x = 4;
inline constexpr int monitor_aspect_y = 3;

// Palette values are 0-63 per channel on the adapter; scaled here to 0-255 (21 -> 85, 42 -> 170).
constexpr std::uint8_t scale_6bit(int value) { return static_cast<std::uint8_t>(value * 255 / 63); }

constexpr Rgb8 rgb_6bit(int red, int green, int blue) {
    return {scale_6bit(red), scale_6bit(green), scale_6bit(blue)};
}

// The standard 16-colour palette that setting mode 16 loads.
inline constexpr std::array<Rgb8, 16> standard_palette{
    rgb_6bit(0, 0, 0),    rgb_6bit(0, 0, 42),   rgb_6bit(0, 42, 0),   rgb_6bit(0, 42, 42),
    rgb_6bit(42, 0, 0),   rgb_6bit(42, 0, 42),  rgb_6bit(42, 21, 0),  rgb_6bit(42, 42, 42),
    rgb_6bit(21, 21, 21), rgb_6bit(21, 21, 63), rgb_6bit(21, 63, 21), rgb_6bit(21, 63, 63),
    rgb_6bit(63, 21, 21), rgb_6bit(63, 21, 63), rgb_6bit(63, 63, 21), rgb_6bit(63, 63, 63),
};

// Mode 6: a set bit is white.
inline constexpr std::array<Rgb8, 2> monochrome_palette{rgb_6bit(0, 0, 0), rgb_6bit(63, 63, 63)};

// A mode fills the monitor, so its pixel shape follows from its size: 640x350 gives 48:35 pixels
// per unit across and down, 640x200 gives 12:5.
constexpr VideoMode make_video_mode(std::int16_t number, int width, int height, int bit_planes,
                                    std::span<const Rgb8> palette) {
    const int across = width * monitor_aspect_y;
    const int down = height * monitor_aspect_x;
    const int common = std::gcd(across, down);
    return {number, width, height, bit_planes, across / common, down / common, palette};
}

inline constexpr VideoMode colour_mode = make_video_mode(
    colour_video_mode, colour_mode_width, colour_mode_height, colour_mode_bit_planes,
    standard_palette);
inline constexpr VideoMode monochrome_mode = make_video_mode(
    monochrome_video_mode, monochrome_mode_width, monochrome_mode_height,
    monochrome_mode_bit_planes, monochrome_palette);

inline constexpr int max_screen_width = std::max(colour_mode.width, monochrome_mode.width);
inline constexpr int max_screen_height = std::max(colour_mode.height, monochrome_mode.height);
inline constexpr int max_bit_planes = std::max(colour_mode.bit_planes, monochrome_mode.bit_planes);

// Turns palette indices into RGB bytes, three a pixel: `rgb` holds 3 * indices.size() bytes.
inline void palette_to_rgb(std::span<const std::uint8_t> indices, std::span<const Rgb8> palette,
                           std::uint8_t* rgb) {
    for (const std::uint8_t index : indices) {
        const Rgb8 colour = palette[index];
        *rgb++ = colour.red;
        *rgb++ = colour.green;
        *rgb++ = colour.blue;
    }
}

constexpr std::optional<VideoMode> find_video_mode(std::int16_t number) {
    if (number == colour_mode.number) {
        return colour_mode;
    }
    if (number == monochrome_mode.number) {
        return monochrome_mode;
    }
    return std::nullopt;
}

}  // namespace triplane::platform
