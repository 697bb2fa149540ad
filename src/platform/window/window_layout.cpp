#include "platform/window/window_layout.hpp"

#include <algorithm>

#include "platform/video_modes.hpp"

namespace triplane::platform {

namespace {

constexpr PixelSize comfortable_size{960, 720};

// Rounds to the nearest whole pixel.
int scaled(int value, int numerator, int denominator) {
    return (2 * value * numerator + denominator) / (2 * denominator);
}

}  // namespace

PixelSize initial_window_size(PixelSize usable_desktop) {
    if (usable_desktop.width <= 0 || usable_desktop.height <= 0) {
        return comfortable_size;
    }
    const int room_across = usable_desktop.width * 9 / 10;
    const int room_down = usable_desktop.height * 9 / 10;
    int height = std::min({comfortable_size.height, room_down,
                           room_across * monitor_aspect_y / monitor_aspect_x});
    height -= height % monitor_aspect_y;  // so the width comes out whole
    height = std::max(height, monitor_aspect_y);
    return {height / monitor_aspect_y * monitor_aspect_x, height};
}

PixelArea picture_area(PixelSize drawable) {
    if (drawable.width * monitor_aspect_y >= drawable.height * monitor_aspect_x) {
        const int width = scaled(drawable.height, monitor_aspect_x, monitor_aspect_y);
        return {(drawable.width - width) / 2, 0, width, drawable.height};
    }
    const int height = scaled(drawable.width, monitor_aspect_y, monitor_aspect_x);
    return {0, (drawable.height - height) / 2, drawable.width, height};
}

}  // namespace triplane::platform
