#pragma once
// The viewer's screen for a picture: the viewer's own row loop drawn on the emulated adapter in
// this process, then written by the snapshot's PNG writer, so the bytes are those of
// TRIPLANE_SNAPSHOT for the same file, adapter and display.

#include <cstdio>
#include <memory>

#include "display/row_display.hpp"
#include "platform/emulated_adapter.hpp"

namespace triplane::convert {

// Runs the viewer's row loop over `stream` on a fresh adapter of `kind`. The viewer's buffers
// are the program's only ones, so runs take turns. Returns the screen once every row was drawn,
// null where the viewer ends with code 8.
std::unique_ptr<platform::EmulatedAdapter> draw_viewer_screen(
    std::FILE* stream, platform::AdapterKind kind, display_kind requested);

// The screen stretched to the monitor's 4:3 shape by repeating rows, in RGB with square pixels
// in pHYs. False when the PNG could not be written.
bool write_stretched_screen_png(std::FILE* file, const platform::EmulatedAdapter& screen);

// The screen in the monitor's shape, its longer side `longer` pixels, by the area reduction.
bool write_sized_screen_png(std::FILE* file, const platform::EmulatedAdapter& screen, int longer);

}  // namespace triplane::convert
