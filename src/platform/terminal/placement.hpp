#pragma once
// Where on the cell grid the screen goes: centred, as large as fits, in the monitor's 4:3 shape.

#include <string>

#include "platform/terminal/scaling.hpp"

namespace triplane::platform::terminal {

struct CellGrid {
    int columns = 0;
    int rows = 0;
    PixelSize cell;  // pixels of one cell; zero when the terminal did not tell
    friend bool operator==(const CellGrid&, const CellGrid&) = default;
};

struct Placement {
    int column = 0;  // top-left cell, from 0
    int row = 0;
    int x_offset = 0;  // pixels into that cell
    int y_offset = 0;
    PixelSize size;  // in pixels for pixel graphics, in cells for symbols
};

// For pixel graphics; `reserved_rows` at the bottom stay free (an image that reaches the last
// row would scroll the screen), `limit` caps the size (zero: no cap).
Placement place_pixels(const CellGrid& grid, int reserved_rows, PixelSize limit);

// For symbols: whole cells, with cells of unknown shape taken as twice as tall as wide.
Placement place_cells(const CellGrid& grid);

// The control sequence that moves the cursor to a cell (from 0).
std::string move_cursor(int column, int row);

}  // namespace triplane::platform::terminal
