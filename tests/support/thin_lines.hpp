#pragma once
// A picture of one-pixel lines, and counting the lines that stay visible where it is shown
// smaller than the screen.

#include <cstdint>
#include <vector>

namespace triplane::testing {

// Every 7th column and row is lit (value 7), the rest is value 0: in the colour mode white
// lines on dark grey.
inline constexpr int thin_line_spacing = 7;
int thin_lines(int x, int y);

// How many lines of the pattern a screen `length` pixels long holds along one axis.
constexpr int thin_line_count(int length) {
    return (length + thin_line_spacing - 1) / thin_line_spacing;
}

struct LineCounts {
    int columns = 0;  // separate bright vertical lines, left to right
    int rows = 0;     // separate bright horizontal lines, top to bottom
};

// In `rgb` (3 bytes a pixel, `width` x `height`), a column counts as bright when at least three
// quarters of its pixels are brighter than `threshold` (the mean of the channels), so lines
// crossing it don't; neighbouring bright columns are one line. Rows the same way.
LineCounts bright_lines(const std::vector<std::uint8_t>& rgb, int width, int height,
                        int threshold);

}  // namespace triplane::testing
