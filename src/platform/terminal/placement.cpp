#include "platform/terminal/placement.hpp"

#include <algorithm>

namespace triplane::platform::terminal {

Placement place_pixels(const CellGrid& grid, int reserved_rows, PixelSize limit) {
    const int usable_rows = grid.rows - reserved_rows;
    if (grid.cell.width <= 0 || grid.cell.height <= 0 || grid.columns <= 0 || usable_rows <= 0) {
        return {};
    }
    const PixelSize area{grid.columns * grid.cell.width, usable_rows * grid.cell.height};
    PixelSize bounds = area;
    if (limit.width > 0 && limit.height > 0) {
        bounds = {std::min(bounds.width, limit.width), std::min(bounds.height, limit.height)};
    }
    Placement placement;
    placement.size = fit_monitor_shape(bounds);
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
    const bool known = grid.cell.width > 0 && grid.cell.height > 0;
    const PixelSize cell = known ? grid.cell : PixelSize{1, 2};
    const PixelSize fitted =
        fit_monitor_shape({grid.columns * cell.width, grid.rows * cell.height});
    Placement placement;
    placement.size.width =
        std::clamp((fitted.width + cell.width / 2) / cell.width, 1, grid.columns);
    placement.size.height =
        std::clamp((fitted.height + cell.height / 2) / cell.height, 1, grid.rows);
    placement.column = (grid.columns - placement.size.width) / 2;
    placement.row = (grid.rows - placement.size.height) / 2;
    return placement;
}

std::string move_cursor(int column, int row) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace triplane::platform::terminal
