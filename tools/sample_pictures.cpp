#include "sample_pictures.hpp"

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "bitmap_font.hpp"

namespace triplane::samples {

namespace {

// Pixel values and the colours the colour display shows for them.
constexpr int dark_grey = 0;
constexpr int light_blue = 1;
constexpr int light_green = 2;
constexpr int light_cyan = 3;
constexpr int light_red = 4;
constexpr int light_magenta = 5;
constexpr int yellow = 6;
constexpr int white = 7;

// Every line centred on its own.
void draw_centred_text(SampleCanvas& canvas, int centre_x, int y, std::string_view text,
                       int value, TextScale scale = {}) {
    while (true) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        canvas.draw_text(centre_x - text_width(line, scale) / 2, y, line, value, scale);
        if (end == std::string_view::npos) {
            return;
        }
        text.remove_prefix(end + 1);
        y += line_advance * scale.down;
    }
}

// Text with a one-pixel dark outline, readable on light and dark ground alike; on the
// monochrome display the outline vanishes into black and the white text stays.
void draw_outlined_text(SampleCanvas& canvas, int x, int y, std::string_view text, int value,
                        int outline, TextScale scale = {}) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx != 0 || dy != 0) {
                canvas.draw_text(x + dx, y + dy, text, outline, scale);
            }
        }
    }
    canvas.draw_text(x, y, text, value, scale);
}

// A fan of lines from (x, y) into a box that looks square, `across` pixels wide, opening
// towards `direction` (+1 right, -1 left): the lines end at even steps along the box's top
// and its far side, from straight up to level.
void draw_line_fan(SampleCanvas& canvas, int x, int y, int across, int direction, int value) {
    constexpr int steps = 5;
    const int up = round_vertical_radius(across);
    for (int i = 0; i <= steps; ++i) {
        canvas.draw_line(x, y, x + direction * across * i / steps, y - up, value);
    }
    for (int j = steps - 1; j >= 0; --j) {
        canvas.draw_line(x, y, x + direction * across, y - up * j / steps, value);
    }
}

// Groups of vertical stripes one, two and three pixels wide, each labelled with its width,
// centred in the box whose top-left corner is (x, y).
void draw_stripe_groups(SampleCanvas& canvas, int x, int y, int box_width, int height,
                        int value) {
    constexpr int group_width = 30;
    constexpr int gap = 12;
    int left = x + (box_width - (3 * group_width + 2 * gap)) / 2;
    for (int width = 1; width <= 3; ++width) {
        for (int column = 0; column + width <= group_width; column += 2 * width) {
            canvas.fill_rect(left + column, y, width, height, value);
        }
        draw_centred_text(canvas, left + group_width / 2, y + height + 4, std::to_string(width),
                          value);
        left += group_width + gap;
    }
}

struct ColourBar {
    int value;
    const char* name;  // one word a line
};

constexpr std::array<ColourBar, 8> colour_bars{{
    {0, "DARK\nGREY"},
    {1, "LIGHT\nBLUE"},
    {2, "LIGHT\nGREEN"},
    {3, "LIGHT\nCYAN"},
    {4, "LIGHT\nRED"},
    {5, "LIGHT\nMAGENTA"},
    {6, "YELLOW"},
    {7, "WHITE"},
}};

// Each bar carries its value in large figures and its name on a dark plate at its foot, so
// the name reads the same on every colour.
void draw_colour_bars(SampleCanvas& canvas, int x, int y, int bar_width, int height) {
    constexpr TextScale figure_scale{3, 2};
    constexpr int plate_inset = 4;
    constexpr int plate_height = 23;
    for (const ColourBar& bar : colour_bars) {
        const int left = x + bar.value * bar_width;
        const int centre = left + bar_width / 2;
        canvas.fill_rect(left, y, bar_width, height, bar.value);

        const std::string figure = std::to_string(bar.value);
        const int figure_x = centre - text_width(figure, figure_scale) / 2;
        if (bar.value == white) {
            canvas.draw_text(figure_x, y + 10, figure, dark_grey, figure_scale);
        } else {
            draw_outlined_text(canvas, figure_x, y + 10, figure, white, dark_grey, figure_scale);
        }

        const int plate_y = y + height - plate_inset - plate_height;
        canvas.fill_rect(left + plate_inset, plate_y, bar_width - 2 * plate_inset, plate_height,
                         dark_grey);
        const std::string_view name = bar.name;
        draw_centred_text(canvas, centre, plate_y + (plate_height - text_height(name) + 1) / 2,
                          name, white);
    }
}

// Short ticks every 20 pixels along the inside of the frame, longer every 100.
void draw_edge_ticks(SampleCanvas& canvas, int value) {
    const int right = canvas.width() - 1;
    const int bottom = canvas.height() - 1;
    for (int x = 20; x < right; x += 20) {
        const int length = x % 100 == 0 ? 8 : 4;
        canvas.fill_rect(x, 1, 1, length, value);
        canvas.fill_rect(x, bottom - length, 1, length, value);
    }
    for (int y = 20; y < bottom; y += 20) {
        const int length = y % 100 == 0 ? 8 : 4;
        canvas.fill_rect(1, y, length, 1, value);
        canvas.fill_rect(right - length, y, length, 1, value);
    }
}


// An ellipse filled row by row that looks round on the monitor, like draw_round_circle's.
void fill_round_disc(SampleCanvas& canvas, int centre_x, int centre_y, int radius, int value) {
    const int vertical = round_vertical_radius(radius);
    for (int dy = -vertical; dy <= vertical; ++dy) {
        const double t = static_cast<double>(dy) / vertical;
        const int half = static_cast<int>(radius * std::sqrt(1.0 - t * t) + 0.5);
        canvas.fill_rect(centre_x - half, centre_y + dy, 2 * half + 1, 1, value);
    }
}

// Every column from the ridge down to `base`, the ridge running straight between the points.
void fill_below_ridge(SampleCanvas& canvas, std::span<const std::array<int, 2>> ridge, int base,
                      int value) {
    for (std::size_t i = 0; i + 1 < ridge.size(); ++i) {
        const auto [x0, y0] = ridge[i];
        const auto [x1, y1] = ridge[i + 1];
        for (int x = x0; x < x1; ++x) {
            const int top = y0 + (y1 - y0) * (x - x0) / (x1 - x0);
            canvas.fill_rect(x, top, 1, base - top, value);
        }
    }
}

}  // namespace

SampleCanvas make_test_card() {
    constexpr int width = 640;
    constexpr int height = 350;
    SampleCanvas canvas(width, height, dark_grey);
    canvas.draw_rect(0, 0, width, height, white);
    draw_edge_ticks(canvas, white);

    draw_centred_text(canvas, width / 2, 12, "TRIPLANE TEST CARD", white, {3, 2});

    constexpr int bars_x = 32;
    constexpr int bar_width = 72;
    constexpr int bars_y = 36;
    constexpr int bars_height = 84;
    draw_colour_bars(canvas, bars_x, bars_y, bar_width, bars_height);
    canvas.draw_rect(bars_x - 2, bars_y - 2, 8 * bar_width + 4, bars_height + 4, white);

    constexpr int gradient_y = bars_y + bars_height + 8;
    constexpr int gradient_height = 18;
    canvas.fill_dithered_gradient(bars_x, gradient_y, 8 * bar_width, gradient_height, dark_grey,
                                  white);
    canvas.draw_rect(bars_x - 2, gradient_y - 2, 8 * bar_width + 4, gradient_height + 4, white);

    // The circle, with a cross through its centre and the picture's size inside.
    constexpr int centre_x = width / 2;
    constexpr int centre_y = 250;
    constexpr int radius = 120;
    const int vertical_radius = round_vertical_radius(radius);
    canvas.draw_round_circle(centre_x, centre_y, radius, white);
    canvas.draw_round_circle(centre_x, centre_y, radius - 1, white);
    canvas.draw_line(centre_x - radius, centre_y, centre_x + radius, centre_y, white);
    canvas.draw_line(centre_x, centre_y - vertical_radius, centre_x, centre_y + vertical_radius,
                     white);
    draw_centred_text(canvas, centre_x - radius / 2, centre_y - 22, "640 X 350", white);
    draw_centred_text(canvas, centre_x + radius / 2, centre_y - 22, "16 COLOURS", white);
    draw_centred_text(canvas, centre_x - radius / 2, centre_y + 14, "ROUND ON", white);
    draw_centred_text(canvas, centre_x + radius / 2, centre_y + 14, "A 4:3 SCREEN", white);

    // Line fans in the lower corners, opening towards the circle.
    constexpr int fan_y = height - 20;
    constexpr int fan_across = 150;
    draw_line_fan(canvas, 20, fan_y, fan_across, +1, white);
    draw_line_fan(canvas, width - 21, fan_y, fan_across, -1, white);

    // Above the fans, two framed boxes alike: stripes on the left, the font on the right.
    constexpr int box_y = 164;
    constexpr int box_width = fan_across;
    constexpr int box_height = 46;
    constexpr int left_box_x = 20;
    constexpr int right_box_x = width - 21 - box_width;
    canvas.draw_rect(left_box_x, box_y, box_width + 1, box_height, white);
    canvas.draw_rect(right_box_x, box_y, box_width + 1, box_height, white);
    draw_stripe_groups(canvas, left_box_x, box_y + 8, box_width + 1, 20, white);
    constexpr std::string_view font_sample = "ABCDEFGHIJKLM\nNOPQRSTUVWXYZ\n0123456789\n.,:-+=/()!?";
    canvas.draw_text(right_box_x + (box_width + 1 - text_width(font_sample)) / 2,
                     box_y + (box_height - text_height(font_sample)) / 2, font_sample, white);
    return canvas;
}

SampleCanvas make_oversize_picture() {
    constexpr int width = 800;
    constexpr int height = 480;
    SampleCanvas canvas(width, height, dark_grey);

    // The grid: every 50 pixels in blue, every 100 in white.
    for (int x = 50; x < width; x += 50) {
        canvas.fill_rect(x, 0, 1, height, x % 100 == 0 ? white : light_blue);
    }
    for (int y = 50; y < height; y += 50) {
        canvas.fill_rect(0, y, width, 1, y % 100 == 0 ? white : light_blue);
    }
    // Each crossing of white lines carries its coordinates.
    for (int y = 0; y < height; y += 100) {
        for (int x = 0; x < width; x += 100) {
            const std::string label = std::to_string(x) + "," + std::to_string(y);
            draw_outlined_text(canvas, x + 7, y + 7, label, white, dark_grey);
        }
    }

    // The frame round the whole picture, and its corners named.
    canvas.draw_rect(0, 0, width, height, white);
    canvas.draw_rect(1, 1, width - 2, height - 2, white);
    canvas.draw_rect(2, 2, width - 4, height - 4, yellow);
    canvas.draw_rect(3, 3, width - 6, height - 6, yellow);
    // Each corner named on a plate, set in from the frame.
    constexpr TextScale corner_scale{2, 2};
    constexpr int plate_margin = 20;
    constexpr int plate_padding = 5;
    const auto corner_plate = [&](bool right, bool bottom, std::string_view text) {
        const int plate_width = text_width(text, corner_scale) + 2 * plate_padding;
        const int plate_height = text_height(text, corner_scale) + 2 * plate_padding;
        const int plate_x = right ? width - plate_margin - plate_width : plate_margin;
        const int plate_y = bottom ? height - plate_margin - plate_height : plate_margin;
        canvas.fill_rect(plate_x, plate_y, plate_width, plate_height, dark_grey);
        canvas.draw_rect(plate_x, plate_y, plate_width, plate_height, light_red);
        canvas.draw_text(plate_x + plate_padding, plate_y + plate_padding, text, white,
                         corner_scale);
    };
    corner_plate(false, false, "TOP LEFT");
    corner_plate(true, false, "TOP RIGHT");
    corner_plate(false, true, "BOTTOM LEFT");
    corner_plate(true, true, "BOTTOM RIGHT");

    // A circle round the picture's centre, which the screen cuts off at the foot, and the
    // picture's size on a plate clear of the grid's labels.
    constexpr int centre_x = width / 2;
    constexpr int centre_y = height / 2;
    constexpr int radius = 200;
    canvas.draw_round_circle(centre_x, centre_y, radius, yellow);
    canvas.draw_round_circle(centre_x, centre_y, radius - 1, yellow);
    constexpr int plate_width = 200;
    constexpr int plate_y = 220;
    canvas.fill_rect(centre_x - plate_width / 2, plate_y, plate_width, 46, dark_grey);
    canvas.draw_rect(centre_x - plate_width / 2, plate_y, plate_width, 46, yellow);
    draw_centred_text(canvas, centre_x, plate_y + 6, "800 X 480", white, {3, 2});
    draw_centred_text(canvas, centre_x, plate_y + 26, "LARGER THAN THE SCREEN\nCENTRE 400,240",
                      white);
    return canvas;
}

SampleCanvas make_scene() {
    constexpr int width = 640;
    constexpr int height = 350;
    constexpr int horizon = 170;
    constexpr int panel_y = 292;
    SampleCanvas canvas(width, height, light_green);

    // The sky, dithered from cyan into white towards the sun, and the sun with a ring.
    canvas.fill_dithered_gradient(0, 0, width, horizon, light_cyan, white);
    fill_round_disc(canvas, 540, 48, 34, yellow);
    canvas.draw_round_circle(540, 48, 40, yellow);
    for (const auto& [x, y, r] : {std::array{90, 40, 22}, {118, 46, 26}, {150, 40, 18},
                                  std::array{300, 62, 16}, {324, 58, 20}}) {
        fill_round_disc(canvas, x, y, r, white);
    }

    // Far hills in blue, near hills in magenta with snow on the peaks.
    constexpr std::array<std::array<int, 2>, 7> far_ridge{
        {{0, 120}, {110, 96}, {230, 124}, {350, 88}, {470, 118}, {560, 100}, {width, 126}}};
    fill_below_ridge(canvas, far_ridge, horizon, light_blue);
    constexpr std::array<std::array<int, 2>, 6> near_ridge{
        {{0, 150}, {150, 112}, {260, 148}, {420, 104}, {530, 150}, {width, 140}}};
    fill_below_ridge(canvas, near_ridge, horizon, light_magenta);
    for (const auto& [x, y] : {std::array{150, 112}, {420, 104}}) {
        for (int dy = 0; dy < 10; ++dy) {
            canvas.fill_rect(x - dy * 3, y + dy, dy * 6 + 1, 1, white);
        }
    }

    // The fields: flat green, then dithered into yellow towards the foot.
    canvas.fill_dithered_gradient(0, 236, width, panel_y - 236, light_green, yellow);
    for (int y = 244; y < panel_y; y += 12) {
        canvas.draw_line(0, y, width - 1, y + 4, light_green);
    }

    // The road to the horizon, dark with a dashed white middle line.
    for (int y = horizon; y < panel_y; ++y) {
        const int spread = (y - horizon) * 3 / 2;
        canvas.fill_rect(300 - spread, y, 2 * spread + 40, 1, dark_grey);
        if ((y / 8) % 2 == 0) {
            canvas.fill_rect(319 - spread / 12, y, 2 + spread / 6, 1, white);
        }
    }

    // A house: red walls, a dark roof of lines, framed windows, a yellow door.
    canvas.fill_rect(60, 180, 130, 70, light_red);
    for (int i = 0; i < 40; ++i) {
        canvas.draw_line(50 + i, 180 - i, 200 - i, 180 - i, i % 2 == 0 ? dark_grey : light_red);
    }
    for (const int x : {74, 148}) {
        canvas.fill_rect(x, 194, 28, 22, light_cyan);
        canvas.draw_rect(x - 2, 192, 32, 26, white);
        canvas.fill_rect(x + 13, 194, 2, 22, white);
        canvas.fill_rect(x, 204, 28, 2, white);
    }
    canvas.fill_rect(114, 212, 22, 38, yellow);
    canvas.set(130, 232, dark_grey);

    // A tree and a fence.
    canvas.fill_rect(236, 206, 8, 40, light_red);
    fill_round_disc(canvas, 240, 190, 24, light_green);
    canvas.draw_round_circle(240, 190, 24, dark_grey);
    for (int x = 440; x < width - 10; x += 8) {
        canvas.fill_rect(x, 222, 3, 28, white);
    }
    canvas.fill_rect(440, 228, width - 450, 3, white);
    canvas.fill_rect(440, 240, width - 450, 3, white);

    // The caption plate, with text in two sizes.
    canvas.fill_rect(0, panel_y, width, height - panel_y, dark_grey);
    canvas.draw_rect(2, panel_y + 2, width - 4, height - panel_y - 4, white);
    canvas.draw_text(14, panel_y + 10, "A ROAD TO THE HILLS", yellow, {2, 2});
    canvas.draw_text(14, panel_y + 32,
                     "SKY, SUN, HILLS, FIELDS, A HOUSE AND A FENCE: FLAT AREAS, DITHER,\n"
                     "LINES AND TEXT, AS A DRAWN PICTURE HAS THEM. 640 X 350, 8 COLOURS.",
                     white);
    for (int i = 0; i < 8; ++i) {
        canvas.fill_rect(470 + i * 20, panel_y + 10, 16, 16, i);
        canvas.draw_rect(470 + i * 20, panel_y + 10, 16, 16, white);
    }
    return canvas;
}

std::span<const SamplePicture> sample_pictures() {
    static constexpr SamplePicture pictures[] = {
        {"testcard.tpi", make_test_card},
        {"oversize.tpi", make_oversize_picture},
        {"scene.tpi", make_scene},
    };
    return pictures;
}

}  // namespace triplane::samples
