/*
 * Holds reported sizes to the header's limits: an oversized grid becomes unknown, a cell outside
 * its range is refused, and picture bounds are cut to fit.
 */
#include "platform/terminal/size_limits.hpp"

#include <algorithm>

namespace triplane::platform::terminal {

WindowSize plausible_window(const WindowSize& reported) {
    if (reported.columns > largest_grid_side || reported.rows > largest_grid_side) {
        return {};
    }
    return reported;
}

bool plausible_cell(PixelSize cell) {
    return cell.width >= smallest_cell_side && cell.height >= smallest_cell_side &&
           cell.width <= largest_cell_side && cell.height <= largest_cell_side;
}

PixelSize picture_bounds(PixelSize area, PixelSize reported) {
    PixelSize bounds{std::min(area.width, largest_picture.width),
                     std::min(area.height, largest_picture.height)};
    // A report counts only with both sides positive: area 9000x5000 and report 4096x0 give
    // 8192x5000.
    if (reported.width > 0 && reported.height > 0) {
        bounds = {std::min(bounds.width, reported.width), std::min(bounds.height, reported.height)};
    }
    return bounds;
}

}  // namespace triplane::platform::terminal
