/*
 * Keeps one side of an area and derives the other from the monitor's aspect, choosing the side by
 * an integer comparison.
 */
#include "platform/screen_geometry.hpp"

#include <cstdint>

#include "platform/video_modes.hpp"

namespace triplane::platform {

namespace {

// value * numerator / denominator, rounded to the nearest whole pixel.
int scaled(int value, int numerator, int denominator) {
    // Doubling everything adds exactly half a denominator before truncation, even an odd one: 101
    // * 4 / 3 becomes 811 / 6 = 135.
    return static_cast<int>((2 * std::int64_t{value} * numerator + denominator) /
                            (2 * std::int64_t{denominator}));
}

}  // namespace

PixelSize fit_monitor_shape(PixelSize area) {
    if (area.width <= 0 || area.height <= 0) {
        return {};
    }
    PixelSize fitted = area;
    // Cross-multiplied in 64 bits, so exact: 1920x1080 compares 5760 with 4320 and the width
    // becomes 1440.
    const bool wider = std::int64_t{area.width} * monitor_aspect_y >=
                       std::int64_t{area.height} * monitor_aspect_x;
    if (wider) {
        fitted.width = scaled(area.height, monitor_aspect_x, monitor_aspect_y);  // height limits
    } else {
        fitted.height = scaled(area.width, monitor_aspect_y, monitor_aspect_x);  // width limits
    }
    return fitted;
}

}  // namespace triplane::platform
