/*
 * Gives the pixel values of a line grid and counts the bright lines in an RGB picture. Columns and
 * rows share one counting routine, which reads pixels through a function taking the line first.
 */
#include "support/thin_lines.hpp"

#include <algorithm>
#include <cstddef>

namespace triplane::testing {

int thin_lines(int x, int y) {
    return x % thin_line_spacing == 0 || y % thin_line_spacing == 0 ? 7 : 0;
}

namespace {

// Runs of neighbouring lines (columns or rows of `count` pixels) of which three quarters of the
// pixels are bright.
int bright_runs(int lines, int count, int threshold, auto brightness) {
    int runs = 0;
    bool previous_bright = false;
    std::vector<int> values(static_cast<std::size_t>(count));
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < count; ++i) {
            values[static_cast<std::size_t>(i)] = brightness(line, i);
        }
        const auto quartile = values.begin() + count / 4;
        // This puts the value of rank count / 4 in its sorted place, with none smaller after it.
        // Of 8 values it is the third lowest, so if it is over the threshold, at least 6 are.
        std::nth_element(values.begin(), quartile, values.end());
        const bool bright = *quartile > threshold;
        // Only a step from dark to bright counts: dark, bright, bright, dark, bright makes 2.
        runs += bright && !previous_bright;
        previous_bright = bright;
    }
    return runs;
}

}  // namespace

LineCounts bright_lines(const std::vector<std::uint8_t>& rgb, int width, int height,
                        int threshold) {
    // This also keeps empty lines out of bright_runs, where the quartile would point at no value.
    if (width <= 0 || height <= 0 ||
        rgb.size() < std::size_t{3} * static_cast<std::size_t>(width) * height) {
        return {};
    }
    auto at = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return (rgb[i] + rgb[i + 1] + rgb[i + 2]) / 3;
    };
    return {bright_runs(width, height, threshold, [&](int x, int y) { return at(x, y); }),
            bright_runs(height, width, threshold, [&](int y, int x) { return at(x, y); })};
}

}  // namespace triplane::testing
