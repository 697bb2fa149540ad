/*
 * Integer arithmetic that sizes a new window to 4:3 from the desktop's usable room, and centres
 * the picture within whatever drawable the window ends up with.
 */
#include "platform/window/window_layout.hpp"

#include <algorithm>

#include "platform/video_modes.hpp"

namespace triplane::platform {

namespace {

constexpr PixelSize comfortable_size{960, 720};

}  // namespace

PixelSize initial_window_size(PixelSize usable_desktop) {
    if (usable_desktop.width <= 0 || usable_desktop.height <= 0) {
        return comfortable_size;
    }
    const int room_across = usable_desktop.width * 9 / 10;
    const int room_down = usable_desktop.height * 9 / 10;
    // A 1366x728 desktop leaves 1229x655, so height is 655, cut to 654 below, and width 872.
    int height = std::min({comfortable_size.height, room_down,
                           room_across * monitor_aspect_y / monitor_aspect_x});
    height -= height % monitor_aspect_y;  // so the width comes out whole
    // A desktop a pixel or two high rounds down to 0; this keeps at least 4x3.
    height = std::max(height, monitor_aspect_y);
    return {height / monitor_aspect_y * monitor_aspect_x, height};
}

PixelArea picture_area(PixelSize drawable) {
    const PixelSize picture = fit_monitor_shape(drawable);
    // Halves round down, so an odd spare pixel widens the right or bottom bar.
    return {(drawable.width - picture.width) / 2, (drawable.height - picture.height) / 2,
            picture.width, picture.height};
}

}  // namespace triplane::platform
