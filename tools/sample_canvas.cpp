/*
 * Holds one byte per pixel, row after row, and draws shapes, text and dithered gradients into it.
 * Drawing ends in plot, which drops points outside the canvas, whereas reading outside it throws.
 * Since plot does not check values, each public drawing call checks its value first, so a bad
 * value throws even when nothing would be visible. Text is built from filled rectangles, and the
 * free measuring functions use the same advances, so a caller can place text before drawing it.
 */
#include "sample_canvas.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bitmap_font.hpp"
#include "platform/video_modes.hpp"

namespace triplane::samples {

namespace {

// Keeps stored pixels within three bits, which also makes the narrowing to a byte in plot
// lossless.
void check_value(int value) {
    if (value < 0 || value > max_pixel_value) {
        throw std::invalid_argument("pixel value " + std::to_string(value) +
                                    " is outside 0-7");
    }
}

// Thresholds 0-63 spread so that every level lights an even pattern.
constexpr std::uint8_t bayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

// Counts characters in the longest line. The maximum is updated at each character, so a last line
// without a newline counts too: "AB\nCDE" gives 3.
int longest_line(std::string_view text) {
    int longest = 0;
    int current = 0;
    for (const char c : text) {
        current = c == '\n' ? 0 : current + 1;
        longest = std::max(longest, current);
    }
    return longest;
}

}  // namespace

SampleCanvas::SampleCanvas(int width, int height, int background)
    : width_(width), height_(height) {
    // Must come before the allocation, which would turn a negative size into a huge one.
    if (width < 1 || width > max_canvas_width || height < 1 || height > max_canvas_height) {
        throw std::invalid_argument("a picture of " + std::to_string(width) + "x" +
                                    std::to_string(height) + " pixels cannot be stored");
    }
    check_value(background);
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                   static_cast<std::uint8_t>(background));
}

int SampleCanvas::at(int x, int y) const {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) {
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") is outside the canvas");
    }
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x)];
}

void SampleCanvas::plot(int x, int y, int value) {
    if (x >= 0 && x < width_ && y >= 0 && y < height_) {
        pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(value);
    }
}

void SampleCanvas::set(int x, int y, int value) {
    check_value(value);
    plot(x, y, value);
}

void SampleCanvas::fill_rect(int x, int y, int width, int height, int value) {
    check_value(value);
    // Clipping up front bounds the loops by the canvas size; a zero or negative width or height
    // leaves them empty.
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + width, width_);
    const int bottom = std::min(y + height, height_);
    for (int row = top; row < bottom; ++row) {
        for (int column = left; column < right; ++column) {
            plot(column, row, value);
        }
    }
}

void SampleCanvas::draw_rect(int x, int y, int width, int height, int value) {
    // Without this exit a zero width with a positive height would still draw the two vertical
    // edges.
    if (width <= 0 || height <= 0) {
        check_value(value);
        return;
    }
    fill_rect(x, y, width, 1, value);
    fill_rect(x, y + height - 1, width, 1, value);
    fill_rect(x, y, 1, height, value);
    fill_rect(x + width - 1, y, 1, height, value);
}

void SampleCanvas::draw_line(int x0, int y0, int x1, int y1, int value) {
    check_value(value);
    // Bresenham's walk over the longer axis, in 64 bits so far-off ends cannot overflow.
    const std::int64_t dx = std::llabs(std::int64_t{x1} - x0);
    const std::int64_t dy = -std::llabs(std::int64_t{y1} - y0);
    const int step_x = x0 < x1 ? 1 : -1;
    const int step_y = y0 < y1 ? 1 : -1;
    std::int64_t error = dx + dy;
    int x = x0;
    int y = y0;
    while (true) {
        plot(x, y, value);
        if (x == x1 && y == y1) {
            return;
        }
        // Both tests use the error from before either step, so one pass can move diagonally. From
        // (0, 0) to (4, 2) the points are (0, 0), (1, 1), (2, 1), (3, 2), (4, 2).
        const std::int64_t doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x += step_x;
        }
        if (doubled <= dx) {
            error += dx;
            y += step_y;
        }
    }
}

int round_vertical_radius(int horizontal_radius) {
    // More pixels to a unit across means narrower pixels: the colour display's are 35 wide to
    // 48 high.
    const int pixel_width = platform::colour_mode.pixels_per_unit_y;
    const int pixel_height = platform::colour_mode.pixels_per_unit_x;
    // Adding half the divisor rounds to nearest for radii of zero and up: 150 across gives 150 *
    // 35 / 48 = 109.4, so 109.
    return (horizontal_radius * pixel_width + pixel_height / 2) / pixel_height;
}

void SampleCanvas::draw_round_circle(int centre_x, int centre_y, int horizontal_radius,
                                     int value) {
    check_value(value);
    const std::int64_t a = horizontal_radius;
    const std::int64_t b = round_vertical_radius(horizontal_radius);
    // The walk below needs both radii positive. Radius 0 draws the centre pixel alone, and a
    // negative radius gives a negative width, so nothing.
    if (a <= 0 || b <= 0) {
        fill_rect(centre_x - horizontal_radius, centre_y, 2 * horizontal_radius + 1, 1, value);
        return;
    }
    // Only one quarter is computed and mirrored about the centre; points on an axis are simply
    // plotted twice.
    const auto plot_four = [&](std::int64_t x, std::int64_t y) {
        const int px = static_cast<int>(x);
        const int py = static_cast<int>(y);
        plot(centre_x + px, centre_y + py, value);
        plot(centre_x - px, centre_y + py, value);
        plot(centre_x + px, centre_y - py, value);
        plot(centre_x - px, centre_y - py, value);
    };
    // Midpoint ellipse, decisions kept four times larger so they stay whole numbers.
    const std::int64_t a2 = a * a;
    const std::int64_t b2 = b * b;
    std::int64_t x = 0;
    std::int64_t y = b;
    // Where the slope is shallower than 1, step across and decide whether to step down.
    std::int64_t decision = 4 * b2 - 4 * a2 * b + a2;
    // The decision is four times the ellipse equation at the midpoint between the two candidate
    // pixels; zero or more means the midpoint is not inside, so y drops. For radii 2 and 1 this
    // loop plots (0, 1) and (1, 1), and the next one plots (2, 0).
    while (b2 * x < a2 * y) {
        plot_four(x, y);
        if (decision >= 0) {
            --y;
            decision -= 8 * a2 * y;
        }
        ++x;
        decision += 4 * b2 * (2 * x + 1);
    }
    // Where it is steeper, step down and decide whether to step across.
    decision = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
    while (y >= 0) {
        plot_four(x, y);
        if (decision <= 0) {
            ++x;
            decision += 8 * b2 * x;
        }
        --y;
        decision += 4 * a2 * (1 - 2 * y);
    }
}

void SampleCanvas::draw_text(int x, int y, std::string_view text, int value, TextScale scale) {
    check_value(value);
    int pen_x = x;
    int pen_y = y;
    for (const char c : text) {
        if (c == '\n') {
            pen_x = x;
            pen_y += line_advance * scale.down;
            continue;
        }
        const std::optional<Glyph> glyph = find_glyph(c);
        // Characters before the unknown one are already drawn when this throws.
        if (!glyph) {
            throw std::invalid_argument(std::string("the font has no glyph for '") + c + "'");
        }
        for (int row = 0; row < glyph_height; ++row) {
            for (int column = 0; column < glyph_width; ++column) {
                // The leftmost column is bit 4, so column 0 shifts by 4 and column 4 by 0.
                if (((*glyph)[static_cast<std::size_t>(row)] >> (glyph_width - 1 - column)) & 1) {
                    fill_rect(pen_x + column * scale.across, pen_y + row * scale.down,
                              scale.across, scale.down, value);
                }
            }
        }
        pen_x += glyph_advance * scale.across;
    }
}

int text_width(std::string_view text, TextScale scale) {
    const int glyphs = longest_line(text);
    // The last glyph brings no gap: two glyphs at scale 2 take (6 + 5) * 2 = 22 pixels.
    return glyphs == 0 ? 0 : ((glyphs - 1) * glyph_advance + glyph_width) * scale.across;
}

int text_height(std::string_view text, TextScale scale) {
    if (text.empty()) {
        return 0;
    }
    // A trailing newline counts as starting another line, just as it moves the pen in draw_text.
    const auto lines = 1 + std::count(text.begin(), text.end(), '\n');
    return ((static_cast<int>(lines) - 1) * line_advance + glyph_height) * scale.down;
}

void SampleCanvas::fill_dithered_gradient(int x, int y, int width, int height, int from, int to) {
    check_value(from);
    check_value(to);
    if (width <= 0 || height <= 0) {
        return;
    }
    const std::int64_t last_column = width - 1;
    for (int row = y; row < y + height; ++row) {
        for (int column = x; column < x + width; ++column) {
            // The pixel takes `to` where its threshold, (t + 1/2) / 64, lies below how far
            // along the gradient it is, (column - x) / last_column.
            const int threshold = bayer8[static_cast<unsigned>(row) % 8][static_cast<unsigned>(column) % 8];
            // Both sides are multiplied out to stay in whole numbers. With width 9, column 4
            // lights thresholds 0 to 31, half the matrix. The first column compares against 0 and
            // is never lit; in the last, 127 * last_column stays below 128 * last_column. A width
            // of 1 gives 0 < 0, so all `from`.
            const bool lit = (2 * threshold + 1) * last_column < 128 * std::int64_t{column - x};
            plot(column, row, lit ? to : from);
        }
    }
}

}  // namespace triplane::samples
