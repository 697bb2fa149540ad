/*
 * Centres a 4:3 picture on the cell grid, in pixels for graphics or in whole cells for symbols.
 * Both ways fit the shape in pixels first and then turn the margins into a cell position; a grid
 * that cannot be used gives a default Placement.
 */
#include "platform/terminal/placement.hpp"

#include <algorithm>

#include "platform/terminal/size_limits.hpp"

namespace triplane::platform::terminal {

Placement place_pixels(const CellGrid& grid, int reserved_rows, PixelSize limit) {
    const int usable_rows = grid.rows - reserved_rows;
    if (grid.cell.width <= 0 || grid.cell.height <= 0 || grid.columns <= 0 || usable_rows <= 0) {
        return {};
    }
    // Checked before the sides are multiplied into pixels, which bounds those int products.
    if (grid.columns > largest_grid_side || usable_rows > largest_grid_side ||
        !plausible_cell(grid.cell)) {
        return {};
    }
    const PixelSize area{grid.columns * grid.cell.width, usable_rows * grid.cell.height};
    Placement placement;
    placement.size = fit_monitor_shape(picture_bounds(area, limit));
    // The margin splits into whole cells and a rest: a 640-wide picture in 720 pixels of 9-pixel
    // cells has left 40, so column 4 and offset 4.
    const int left = (area.width - placement.size.width) / 2;
    const int top = (area.height - placement.size.height) / 2;
    placement.column = left / grid.cell.width;
    placement.x_offset = left % grid.cell.width;
    placement.row = top / grid.cell.height;
    placement.y_offset = top % grid.cell.height;
    return placement;
}

Placement place_cells(const CellGrid& grid) {
    if (grid.columns <= 0 || grid.rows <= 0) {
        return {};
    }
    const bool known = plausible_cell(grid.cell);
    const PixelSize cell = known ? grid.cell : PixelSize{1, 2};
    // The symbols are fitted into the part of a huge grid that a picture may take.
    const int columns = std::min(grid.columns, largest_symbol_grid.width);
    const int rows = std::min(grid.rows, largest_symbol_grid.height);
    const PixelSize fitted = fit_monitor_shape({columns * cell.width, rows * cell.height});
    Placement placement;
    // Rounds to the nearest cell, 107 pixels at 10 a cell giving 11, and keeps at least one.
    placement.size.width = std::clamp((fitted.width + cell.width / 2) / cell.width, 1, columns);
    placement.size.height = std::clamp((fitted.height + cell.height / 2) / cell.height, 1, rows);
    // Centred on the full grid, not on the capped part used for fitting.
    placement.column = (grid.columns - placement.size.width) / 2;
    placement.row = (grid.rows - placement.size.height) / 2;
    return placement;
}

// Terminal coordinates count from 1, row first: column 4, row 0 becomes "1;5".
std::string move_cursor(int column, int row) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace triplane::platform::terminal
