#pragma once
// A picture of 3-bit pixel values (0-7) with the drawing primitives the sample pictures need.
// Drawing is clipped to the canvas, so shapes may run past its edges.

#include <cstdint>
#include <string_view>
#include <vector>

namespace triplane::samples {

// The largest picture a file can describe: the width before the plane stride wraps, and the
// largest positive height.
inline constexpr int max_canvas_width = 65520;
inline constexpr int max_canvas_height = 32767;
inline constexpr int max_pixel_value = 7;

// Glyphs are magnified by whole pixels, across and down separately, because the display's
// pixels are taller than wide.
struct TextScale {
    int across = 1;
    int down = 1;
};

class SampleCanvas {
public:
    // Throws std::invalid_argument for a size no picture file can hold or a bad value.
    SampleCanvas(int width, int height, int background = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    int at(int x, int y) const;  // throws std::out_of_range outside the canvas

    // Every drawing call throws std::invalid_argument for a value outside 0-7.
    void set(int x, int y, int value);
    void fill_rect(int x, int y, int width, int height, int value);
    // A one-pixel frame just inside the rectangle.
    void draw_rect(int x, int y, int width, int height, int value);
    // Both ends included, each step to one of the eight neighbours.
    void draw_line(int x0, int y0, int x1, int y1, int value);
    // An ellipse that looks like a circle on the monitor: the vertical radius is the horizontal
    // one scaled by the pixel shape, rounded to the nearest pixel.
    void draw_round_circle(int centre_x, int centre_y, int horizontal_radius, int value);
    // (x, y) is the top-left corner of the first glyph; lines break at '\n'. Throws
    // std::invalid_argument for a character the font lacks.
    void draw_text(int x, int y, std::string_view text, int value, TextScale scale = {});
    // Left to right from `from` to `to`, ordered dithering with an 8×8 Bayer matrix anchored at
    // the canvas origin: the first column is all `from`, the last all `to`.
    void fill_dithered_gradient(int x, int y, int width, int height, int from, int to);

private:
    void plot(int x, int y, int value);  // value already checked; clipped

    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// Size of the box the text's glyphs cover: no gap after the last glyph or below the last line.
int text_width(std::string_view text, TextScale scale = {});
int text_height(std::string_view text, TextScale scale = {});

// The vertical radius that makes a circle of this horizontal radius look round on the colour
// display's 4:3 monitor.
int round_vertical_radius(int horizontal_radius);

}  // namespace triplane::samples
