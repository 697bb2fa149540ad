#pragma once
// Where the emulated screen goes in the window: the 4:3 shape of the monitor the modes filled,
// whatever the mode's pixel count, centred with black bars around it.

#include "platform/screen_geometry.hpp"

namespace triplane::platform {

struct PixelArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelArea&, const PixelArea&) = default;
};

// The size a new window asks for: 960x720 where the desktop has room, else the largest 4:3 size
// that leaves a tenth of the desktop for panels and window decorations. An unknown desktop
// (zero size) gets 960x720.
PixelSize initial_window_size(PixelSize usable_desktop);

// The largest 4:3 area centred in a drawable of `drawable` pixels.
PixelArea picture_area(PixelSize drawable);

}  // namespace triplane::platform
