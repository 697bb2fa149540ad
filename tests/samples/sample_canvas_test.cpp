// The canvas primitives the sample pictures are drawn with.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmap_font.hpp"
#include "sample_canvas.hpp"

namespace {

using triplane::samples::SampleCanvas;
using triplane::samples::TextScale;

// The canvas as rows of characters: '.' for `background`, the value's digit otherwise.
std::string picture_of(const SampleCanvas& canvas, int background = 0) {
    std::string out;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const int value = canvas.at(x, y);
            // Canvas values are 0 to 7, so each takes one digit and the columns stay aligned. With
            // another background, 0 is printed as a digit.
            out += value == background ? '.' : static_cast<char>('0' + value);
        }
        out += '\n';
    }
    return out;
}

// Pairs are (x, y), in order from the top row down and from left to right.
std::vector<std::pair<int, int>> pixels_with(const SampleCanvas& canvas, int value) {
    std::vector<std::pair<int, int>> found;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (canvas.at(x, y) == value) {
                found.emplace_back(x, y);
            }
        }
    }
    return found;
}

TEST(SampleCanvas, RejectsSizesNoPictureFileCanHold) {
    // Rounded up to whole 16-pixel words, 65521 becomes 65536, one more than a 16-bit width holds,
    // while 65520 is already a multiple of 16. The height is a signed 16-bit number, hence 32767
    // at most.
    const std::pair<int, int> bad_sizes[] = {{0, 1}, {1, 0}, {-1, 5}, {65521, 1}, {1, 32768}};
    for (const auto& [width, height] : bad_sizes) {
        EXPECT_THROW(SampleCanvas(width, height), std::invalid_argument) << width << "x" << height;
    }
    EXPECT_NO_THROW(SampleCanvas(65520, 1));
    EXPECT_NO_THROW(SampleCanvas(1, 32767));
}

TEST(SampleCanvas, RejectsValuesOutsideThreeBits) {
    // The third argument is the value the canvas is filled with, and it has the same limits as a
    // drawn one.
    EXPECT_THROW(SampleCanvas(4, 4, 8), std::invalid_argument);
    SampleCanvas canvas(4, 4);
    EXPECT_THROW(canvas.set(0, 0, 8), std::invalid_argument);
    EXPECT_THROW(canvas.fill_rect(0, 0, 2, 2, -1), std::invalid_argument);
    EXPECT_THROW(canvas.draw_line(0, 0, 3, 3, 9), std::invalid_argument);
    EXPECT_THROW(canvas.draw_round_circle(2, 2, 1, 8), std::invalid_argument);
    EXPECT_THROW(canvas.draw_text(0, 0, "A", 8), std::invalid_argument);
    EXPECT_THROW(canvas.fill_dithered_gradient(0, 0, 4, 4, 0, 8), std::invalid_argument);
    EXPECT_THROW(static_cast<void>(canvas.at(4, 0)), std::out_of_range);
    // All 16 pixels are still 0: a refused call must not have drawn part of its shape first.
    EXPECT_EQ(pixels_with(canvas, 0).size(), 16U);
}

TEST(SampleCanvas, ClipsShapesThatRunPastTheEdges) {
    SampleCanvas canvas(6, 4);
    // Columns and rows -3 to 1 are asked for, so a 2x2 corner remains.
    canvas.fill_rect(-3, -3, 5, 5, 1);
    // Columns 4 and 5 of rows 2 and 3 are filled, but the line then covers row 3 and the text row
    // 2, so no 2 is left in the expected picture.
    canvas.fill_rect(4, 2, 100, 100, 2);
    canvas.draw_line(-10, 3, 100, 3, 3);
    canvas.draw_round_circle(-1000, -1000, 5, 4);
    // Starting four rows above the canvas leaves the bottom three rows of the E, cut to three
    // columns by the right edge.
    canvas.draw_text(3, -4, "E", 5);
    EXPECT_EQ(picture_of(canvas),
              "11.5..\n"
              "11.5..\n"
              "...555\n"
              "333333\n");
}

TEST(SampleCanvas, DrawRectIsAFrameInsideTheRectangle) {
    SampleCanvas canvas(5, 4);
    // The last two numbers before the value are a width and a height, so the frame's far corner is
    // (4, 3). A 1x1 rectangle is a single pixel.
    canvas.draw_rect(0, 0, 5, 4, 7);
    canvas.draw_rect(2, 1, 1, 1, 3);
    EXPECT_EQ(picture_of(canvas),
              "77777\n"
              "7.3.7\n"
              "7...7\n"
              "77777\n");
}

// Every line covers one pixel per step along its longer axis, both ends included, and no
// pixel strays more than half a pixel from the true line.
TEST(SampleCanvas, LinesAtEveryAngleAreUnbrokenAndExact) {
    // A single point, then level, upright and diagonal lines, then shallow and steep ones, some of
    // them drawn from both ends.
    const int ends[][4] = {
        {3, 3, 3, 3},    {0, 5, 20, 5},  {5, 0, 5, 20},   {0, 0, 20, 20}, {20, 0, 0, 20},
        {2, 1, 19, 7},   {19, 7, 2, 1},  {1, 2, 7, 19},   {7, 19, 1, 2},  {0, 20, 20, 13},
    };
    for (const auto& end : ends) {
        const int x0 = end[0], y0 = end[1], x1 = end[2], y1 = end[3];
        SampleCanvas canvas(21, 21);
        canvas.draw_line(x0, y0, x1, y1, 7);
        const auto lit = pixels_with(canvas, 7);
        const int dx = std::abs(x1 - x0);
        const int dy = std::abs(y1 - y0);
        const std::string which = std::to_string(x0) + "," + std::to_string(y0) + " to " +
                                  std::to_string(x1) + "," + std::to_string(y1);
        // From (2, 1) to (19, 7) is 17 across and 6 down, so 18 pixels. A gap or a doubled step
        // would change the count.
        EXPECT_EQ(lit.size(), static_cast<std::size_t>(std::max(dx, dy) + 1)) << which;
        EXPECT_EQ(canvas.at(x0, y0), 7) << which;
        EXPECT_EQ(canvas.at(x1, y1), 7) << which;
        for (const auto& [x, y] : lit) {
            // Offset along the shorter axis from the ideal line at this pixel.
            const double offset =
                dx >= dy ? (dx == 0 ? 0.0 : std::abs(y - y0 - double(y1 - y0) * (x - x0) / (x1 - x0)))
                         : std::abs(x - x0 - double(x1 - x0) * (y - y0) / (y1 - y0));
            // On the line from (2, 1) to (19, 7), at x = 10 the ideal y is 1 + 6 * 8 / 17 = 3.82,
            // so the pixel at y = 4 is 0.18 off. A single point has no slope, so its offset is
            // taken as 0 to avoid dividing by zero.
            EXPECT_LE(offset, 0.5) << which << " at " << x << "," << y;
        }
    }
}

TEST(SampleCanvas, VerticalRadiusFollowsThePixelShape) {
    // The pairs fit 35 down for every 48 across, rounded to the nearest with halves going up: 120
    // gives 87.5, so 88.
    const std::pair<int, int> radii[] = {{0, 0}, {1, 1}, {48, 35}, {96, 70}, {120, 88}, {200, 146}};
    for (const auto& [across, down] : radii) {
        EXPECT_EQ(triplane::samples::round_vertical_radius(across), down) << across;
    }
}

// The outline reaches its four extremes, stays within a pixel of the true ellipse, is mirror
// symmetric and closed: every pixel has at least two lit neighbours.
TEST(SampleCanvas, CircleOutlineLooksRoundAndIsClosed) {
    for (const int radius : {1, 2, 5, 48, 121}) {
        const int down = triplane::samples::round_vertical_radius(radius);
        // The centre is at radius + 2, which leaves two clear pixels on each side. The neighbour
        // scan looks one pixel beyond the outline, and at() throws outside the canvas.
        const int size = 2 * radius + 5;
        const int c = size / 2;
        SampleCanvas canvas(size, size);
        canvas.draw_round_circle(c, c, radius, 7);
        EXPECT_EQ(canvas.at(c + radius, c), 7) << radius;
        EXPECT_EQ(canvas.at(c - radius, c), 7) << radius;
        EXPECT_EQ(canvas.at(c, c + down), 7) << radius;
        EXPECT_EQ(canvas.at(c, c - down), 7) << radius;
        for (const auto& [x, y] : pixels_with(canvas, 7)) {
            const double u = double(x - c) / radius;
            const double v = double(y - c) / down;
            // The distance is measured in radii, then scaled by the shorter one to give roughly
            // pixels. With 35 down, a pixel one row below the lowest point is 1/35 of a radius
            // out, which makes about 1.
            const double off = std::abs(std::sqrt(u * u + v * v) - 1.0) * std::min(radius, down);
            EXPECT_LE(off, 1.0) << "radius " << radius << " at " << x - c << "," << y - c;
            EXPECT_EQ(canvas.at(2 * c - x, y), 7) << radius;
            EXPECT_EQ(canvas.at(x, 2 * c - y), 7) << radius;
            int neighbours = 0;
            for (int ny = y - 1; ny <= y + 1; ++ny) {
                for (int nx = x - 1; nx <= x + 1; ++nx) {
                    // The comparison adds 1 or 0. The pixel itself is left out and diagonal
                    // neighbours count.
                    neighbours += (nx != x || ny != y) && canvas.at(nx, ny) == 7;
                }
            }
            // A pixel with a single neighbour would be the loose end of a broken outline.
            EXPECT_GE(neighbours, 2) << "radius " << radius << " gap at " << x - c << ","
                                     << y - c;
        }
    }
}

TEST(SampleCanvas, TextUsesTheFontScaledAcrossAndDown) {
    SampleCanvas canvas(25, 7);
    canvas.draw_text(0, 0, "T1", 7);
    // Doubling across alone makes the L ten columns wide and keeps its seven rows.
    canvas.draw_text(12, 0, "L", 2, TextScale{2, 1});
    EXPECT_EQ(picture_of(canvas),
              "77777...7...22...........\n"
              "..7....77...22...........\n"
              "..7.....7...22...........\n"
              "..7.....7...22...........\n"
              "..7.....7...22...........\n"
              "..7.....7...22...........\n"
              "..7....777..2222222222...\n");
    // Two five-pixel characters with one clear column between them; no gap is counted after the
    // last.
    EXPECT_EQ(triplane::samples::text_width("T1"), 11);
    EXPECT_EQ(triplane::samples::text_width("L", {2, 1}), 10);
}

TEST(SampleCanvas, TextBreaksLinesAndRefusesUnknownCharacters) {
    SampleCanvas canvas(12, 40);
    canvas.draw_text(1, 2, "I\nII", 7, TextScale{1, 2});
    // The vertical scale applies to the line advance as well as to the characters.
    const int second_line = 2 + 2 * triplane::samples::line_advance;
    EXPECT_EQ(canvas.at(2, 2), 7);            // first line, top of the I
    EXPECT_EQ(canvas.at(2, second_line), 7);  // second line starts back at x = 1
    EXPECT_EQ(canvas.at(8, second_line), 7);
    EXPECT_EQ(canvas.at(8, 2), 0);
    // The widest line counts: three characters take 3 * 6 - 1 = 17.
    EXPECT_EQ(triplane::samples::text_width("I\nIII"), 17);
    // One scaled line advance plus the last line's seven rows doubled; taking 2 off removes the
    // starting y.
    EXPECT_EQ(triplane::samples::text_height("I\nII", {1, 2}), second_line - 2 + 14);

    // The last string starts with a character the font has, so a bad one must be found anywhere in
    // the text.
    for (const char* bad : {"a", "~", "\t", "A\xC3\xA9"}) {
        EXPECT_THROW(canvas.draw_text(0, 0, bad, 7), std::invalid_argument) << bad;
    }
}

TEST(SampleCanvas, DitheredGradientRunsFromOneValueToTheOther) {
    constexpr int width = 64;
    constexpr int height = 8;
    // One column on each side of the gradient keeps the value 5, to show that nothing spills over.
    SampleCanvas canvas(width + 2, height, 5);
    canvas.fill_dithered_gradient(1, 0, width, height, 1, 6);
    // Starting at -1 lets the first block pass with no pixel lit.
    int previous_block = -1;
    for (int block = 0; block < width / 8; ++block) {
        int lit = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 1 + block * 8; x < 1 + (block + 1) * 8; ++x) {
                const int value = canvas.at(x, y);
                // Dithering mixes the two end values and never writes one in between, such as 3.
                ASSERT_TRUE(value == 1 || value == 6) << x << "," << y;
                lit += value == 6;
            }
        }
        // The count of 6s in each 8x8 block may stay level but not fall from left to right.
        EXPECT_GE(lit, previous_block) << "block " << block;
        previous_block = lit;
    }
    for (int y = 0; y < height; ++y) {
        EXPECT_EQ(canvas.at(0, y), 5);  // untouched either side
        EXPECT_EQ(canvas.at(1, y), 1);
        EXPECT_EQ(canvas.at(width, y), 6);
        EXPECT_EQ(canvas.at(width + 1, y), 5);
    }
    const auto lit = pixels_with(canvas, 6).size();
    // Of 512 pixels half should be lit: 256, give or take 32.
    EXPECT_NEAR(static_cast<double>(lit), width * height / 2.0, width * height / 16.0);
}

}  // namespace
