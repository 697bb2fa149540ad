#pragma once
// Sizes on the host's displays, and fitting the emulated screen into them in the 4:3 shape of
// the monitor its modes filled, whatever the mode's pixel count.

namespace triplane::platform {

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The largest 4:3 size that fits in `area`: one side is the area's, the other is rounded to the
// nearest pixel and never past the area. Zero when the area is empty.
PixelSize fit_monitor_shape(PixelSize area);

}  // namespace triplane::platform
