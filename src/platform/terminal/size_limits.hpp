#pragma once
// The largest sizes the terminal output works with, whatever the terminal reports. A terminal
// (or a program that set its size) can report any grid or pixel size; the picture made from
// it must stay within memory that is reasonable to allocate.

#include "platform/terminal/scaling.hpp"
#include "platform/terminal/tty.hpp"

namespace triplane::platform::terminal {

// Beyond these the terminal's report is taken as no report at all.
inline constexpr int largest_grid_side = 10000;  // cells
inline constexpr int smallest_cell_side = 2;     // pixels; one pixel a cell is no real font
inline constexpr int largest_cell_side = 512;    // pixels

// The picture is never made larger than these, however large the terminal is.
inline constexpr PixelSize largest_picture{8192, 6144};  // pixels
inline constexpr PixelSize largest_symbol_grid{1000, 500};  // cells

// `reported` as the output uses it: all zero (unknown) when its grid is beyond belief.
WindowSize plausible_window(const WindowSize& reported);

bool plausible_cell(PixelSize cell);

// The largest picture for a text area of `area` pixels and a terminal that says it takes at
// most `reported` (zero: it did not say).
PixelSize picture_bounds(PixelSize area, PixelSize reported);

}  // namespace triplane::platform::terminal
