/*
 * Checks how decoded three-plane rows become screen rows, for the colour and the monochrome
 * display. Some tests call the row builders directly and read single pixels back out of the planes
 * of the built image. The drawing test goes through the shared decode buffer and the display set
 * up beforehand, then inspects the put_image calls that the recording services collected. In both
 * modes, pixels beyond the decoded part must come out white.
 */
#include "display/row_display.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "display/row_image.hpp"
#include "image/image_format.hpp"
#include "support/recording_services.hpp"
#include "viewer/buffers.hpp"

namespace triplane::testing {
namespace {

// The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1, shifted down by 5.
bool bit_at(const std::uint8_t* plane, int x) { return (plane[x / 8] >> (7 - x % 8)) & 1; }

// The colour a pixel of a built row shows on the colour display: b0 + 2 b1 + 4 b2 + 8 b3.
int colour_at(const std::uint8_t* image, int x) {
    int colour = 0;
    for (int plane = 0; plane < 4; ++plane) {
        colour |= bit_at(image + plane_row_offset(plane), x) << plane;
    }
    return colour;
}

bool lit_at(const std::uint8_t* image, int x) { return bit_at(image + plane_row_offset(0), x); }

// A decoded row whose pixel x has the value (x * 5 + x / 8) % 8, so neighbours differ.
int pattern_value(int x) { return (x * 5 + x / 8) % 8; }

// The three planes follow one another, stride bytes each, lowest bit first. Pixel 9 has the value
// (45 + 1) % 8 = 6, so it sets mask 0x40 in byte 1 of planes 1 and 2. A stride of 0 writes
// nothing.
void fill_decoded(std::uint8_t* decoded, std::uint16_t stride) {
    std::memset(decoded, 0, 3 * std::size_t{stride});
    for (int x = 0; x < stride * 8; ++x) {
        for (int plane = 0; plane < 3; ++plane) {
            if ((pattern_value(x) >> plane) & 1) {
                decoded[plane * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
}

struct WidthCase {
    std::uint16_t width;
    int colour_from_decoded;  // pixels 0 .. this - 1 come from the decoded planes
    int monochrome_from_decoded;
};

void PrintTo(const WidthCase& c, std::ostream* out) { *out << "width " << c.width; }

class RowForWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(RowForWidth, TakesDecodedPixelsUpToTheBoundAndWhiteBeyond) {
    const WidthCase& c = GetParam();
    const std::uint16_t stride = plane_stride(c.width);
    // The extra 240 zero bytes keep the buffer non-empty when the stride is 0. Zeros taken from
    // there would show as colour 8, not the expected 15.
    std::vector<std::uint8_t> decoded(3 * std::size_t{stride} + 80 * 3, 0);
    fill_decoded(decoded.data(), stride);
    std::uint8_t image[row_image_size] = {};

    build_colour_row(decoded.data(), stride, colour_copy_length(c.width), image);
    for (int x = 0; x < row_image_width; ++x) {
        // Decoded pixels have plane 3 set on top of their three bits, giving 8 to 15; white is 15.
        const int expected = x < c.colour_from_decoded ? 8 + pattern_value(x) : 15;
        ASSERT_EQ(colour_at(image, x), expected) << "colour pixel " << x;
    }

    // Builds over the colour row in the same image, so the monochrome result must not depend on
    // what was there.
    build_monochrome_row(decoded.data(), stride, image);
    for (int x = 0; x < row_image_width; ++x) {
        const bool expected = x < c.monochrome_from_decoded ? pattern_value(x) == 7 : true;
        ASSERT_EQ(lit_at(image, x), expected) << "monochrome pixel " << x;
    }
}

// The two bounds differ because colour stops at the copy length while monochrome takes the full
// stride. Width 100 gives 13 bytes or 104 pixels in colour, but a stride of 14 bytes or 112 pixels
// in monochrome. Widths above 640 are cut at the image's edge.
INSTANTIATE_TEST_SUITE_P(Widths, RowForWidth,
                         ::testing::Values(WidthCase{640, 640, 640}, WidthCase{100, 104, 112},
                                           WidthCase{625, 632, 640}, WidthCase{632, 632, 640},
                                           WidthCase{0, 0, 0}, WidthCase{700, 640, 640},
                                           WidthCase{65520, 640, 640},
                                           // the plane stride wraps to 0: nothing is decoded
                                           WidthCase{65521, 0, 0}, WidthCase{65535, 0, 0}),
                         [](const auto& info) { return "width_" + std::to_string(info.param.width); });

TEST(RowColours, ThreeDecodedBitsPickTheColourAndMonochromeNeedsAllThree) {
    // Width 16: pixel x of the row has the value x % 8 in planes 0 (low) to 2 (high).
    const std::uint8_t decoded[6] = {0x55, 0x55, 0x33, 0x33, 0x0F, 0x0F};
    std::uint8_t image[row_image_size] = {};
    build_colour_row(decoded, 2, colour_copy_length(16), image);
    // Pixel 6 has bits 0, 1, 1 in planes 0 to 2, so value 6 and colour 14. Only value 7 has all
    // three bits set and is lit in monochrome.
    const int expected_colours[8] = {8, 9, 10, 11, 12, 13, 14, 15};
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(colour_at(image, x), expected_colours[x % 8]) << "pixel " << x;
    }
    build_monochrome_row(decoded, 2, image);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(lit_at(image, x), x % 8 == 7) << "pixel " << x;
    }
}

TEST(DrawRow, PutsTheRowImageAtTheLeftOfItsScreenRow) {
    init_row_image();
    // Width 16 has a stride of 2, so its three planes take 6 bytes.
    std::memset(decode_buffer, 0, 6);
    decode_buffer[0] = 0x80;  // pixel 0 has value 1 (light blue)
    // The log of calls is shared, so it is emptied before the draws that are counted below.
    recorded_calls().clear();

    // draw_row is given just the row number; the display kind and width come from this call, which
    // therefore has to precede it.
    setup_row_display(display_kind::colour, 16);
    draw_row(0);
    draw_row(349);
    setup_row_display(display_kind::monochrome, 16);
    draw_row(199);

    const auto& calls = recorded_calls();
    ASSERT_EQ(calls.size(), 3u);
    const std::int16_t expected_rows[] = {0, 349, 199};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].name, "put_image");
        EXPECT_EQ(calls[i].x, 0);
        EXPECT_EQ(calls[i].y, expected_rows[i]);
        EXPECT_EQ(calls[i].action, 3);
        // The image starts with its width and height as little-endian 16-bit numbers: 0x0280 is
        // 640, and 0x0001 is one row.
        EXPECT_EQ(std::vector<std::uint8_t>(calls[i].picture.begin(), calls[i].picture.begin() + 4),
                  (std::vector<std::uint8_t>{0x80, 0x02, 0x01, 0x00}));
    }
    EXPECT_EQ(colour_at(calls[0].picture.data(), 0), 9);
    EXPECT_EQ(colour_at(calls[0].picture.data(), 1), 8);
    // Pixel 16 is the first one past the decoded width, so it is white here and lit in the
    // monochrome row below.
    EXPECT_EQ(colour_at(calls[0].picture.data(), 16), 15);
    EXPECT_FALSE(lit_at(calls[2].picture.data(), 0));
    EXPECT_TRUE(lit_at(calls[2].picture.data(), 16));
}

}  // namespace
}  // namespace triplane::testing
