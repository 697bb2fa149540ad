#pragma once
// Writes every row and every pixel of a picture as a PNG, one row at a time: on the colour
// display a 4-bit palette of the eight colours its three plane bits give (8 to 15), on the
// monochrome display 1 bit, white where all three are set. Either with the mode's pixel shape in
// pHYs, or stretched to the monitor's shape by repeating rows.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <span>

#include "display/row_display.hpp"
#include "platform/screen_geometry.hpp"
#include "platform/video_modes.hpp"

namespace triplane::convert {

struct WholePictureOptions {
    display_kind display = display_kind::colour;
    bool aspect = false;   // repeat rows for the monitor's shape, square pixels in pHYs
    bool salvage = false;  // missing pixels black (a ninth palette colour on the colour display)
    bool fast = false;     // a lower zlib level
    int size = 0;          // when not 0: reduced to the monitor's shape, the longer side this long
};

// The mode whose colours and pixel shape the display gives.
const platform::VideoMode& mode_of(display_kind display);

// Rows of the output: the height, or with `aspect` the height scaled by the pixel shape.
std::uint32_t output_height(std::uint32_t height, const WholePictureOptions& options);

// The source row that output row `y` repeats, of `height` rows stretched to `stretched`.
std::uint32_t source_row(std::uint32_t y, std::uint32_t height, std::uint32_t stretched);

// The picture's size on the monitor, its longer side `longer` pixels: the pixel shape of the
// display turned into square pixels. Never below 1 a side.
platform::PixelSize monitor_size(platform::PixelSize picture, display_kind display, int longer);

// Reduces RGB pixels of `source` size to monitor_size with the viewer's area reduction and
// writes them, square pixels in pHYs. False when the PNG could not be written.
bool write_sized_rgb(std::FILE* file, std::span<const std::uint8_t> rgb, platform::PixelSize source,
                     display_kind display, const WholePictureOptions& options);

// `stream` stands at the start of a picture with a width of 1 to 65535 and a positive height.
// False when the PNG could not be written to `file`. `rows_done` counts the rows written.
bool write_whole_picture(std::FILE* stream, std::FILE* file, const WholePictureOptions& options,
                         std::atomic<std::uint64_t>* rows_done);

}  // namespace triplane::convert
