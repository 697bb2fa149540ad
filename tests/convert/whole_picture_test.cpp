// to-png of the whole picture: every row and pixel, in the colours of the three plane bits, for
// widths that fill whole bytes and words and widths that don't.

#include <gtest/gtest.h>

#include <array>

#include "convert_run.hpp"
#include "platform/video_modes.hpp"
#include "support/picture_file.hpp"
#include "support/png_reader.hpp"

namespace triplane::testing {
namespace {

namespace fs = std::filesystem;
using Rgb = std::array<std::uint8_t, 3>;

// Neighbours in a row differ by 5 or 6 modulo 8 and neighbours in a column by 3, so a picture
// shifted by one pixel or one row matches nowhere.
int pattern(int x, int y) { return (x * 5 + y * 3 + x / 7) % 8; }

// The three plane bits pick among palette entries 8 to 15, so value 0 is entry 8 and not entry 0;
// `value` must lie in 0 to 7.
Rgb colour_of(int value) {
    const platform::Rgb8 c = platform::standard_palette[static_cast<std::size_t>(8 + value)];
    return {c.red, c.green, c.blue};
}

Rgb monochrome_of(int value) {
    return value == 7 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
}

struct Size {
    int width;
    int height;
};

class WholePicture : public ::testing::TestWithParam<Size> {
protected:
    // Has to be declared before the two paths, as members are initialised in this order and both
    // call dir.path().
    TempDir dir;
    fs::path picture = dir.path() / "picture.tpi";
    // The tests pass no -o, so the converter writes next to the picture, under its name with the
    // extension changed.
    fs::path png = dir.path() / "picture.png";

    void SetUp() override {
        const Size size = GetParam();
        write_file(picture, encoded_picture(static_cast<std::uint16_t>(size.width),
                                            static_cast<std::int16_t>(size.height), pattern));
    }
};

TEST_P(WholePicture, ColourHasEveryPixelInThePlaneBitsColour) {
    const Size size = GetParam();
    const ProcessResult run = convert({"to-png", picture.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const auto header = png_header(png);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->bit_depth, 4);
    EXPECT_EQ(header->colour_type, 3);
    const auto pixels = read_png(png);
    ASSERT_TRUE(pixels);
    // The size is asserted, not just expected, because the loops below index pixels by the size
    // asked for and would run past a smaller picture.
    ASSERT_EQ(pixels->width, static_cast<std::uint32_t>(size.width));
    ASSERT_EQ(pixels->height, static_cast<std::uint32_t>(size.height));
    // The rows are not stretched; the PNG carries the pixel shape instead, 48 across to 35 down. A
    // 640x350 screen then comes out as 640/48 by 350/35, which is 4 to 3.
    EXPECT_EQ(pixels->pixels_per_unit_x, 48u);
    EXPECT_EQ(pixels->pixels_per_unit_y, 35u);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            ASSERT_EQ(pixels->at(x, y), colour_of(pattern(x, y))) << x << "," << y;
        }
    }
}

TEST_P(WholePicture, MonochromeIsWhereAllThreeBitsAreSet) {
    const Size size = GetParam();
    const ProcessResult run = convert({"to-png", "--display", "mono", picture.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto header = png_header(png);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->bit_depth, 1);
    EXPECT_EQ(header->colour_type, 0);
    const auto pixels = read_png(png);
    ASSERT_TRUE(pixels);
    // The same shape for 200 rows: 640/12 by 200/5 is again 4 to 3.
    EXPECT_EQ(pixels->pixels_per_unit_x, 12u);
    EXPECT_EQ(pixels->pixels_per_unit_y, 5u);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            ASSERT_EQ(pixels->at(x, y), monochrome_of(pattern(x, y))) << x << "," << y;
        }
    }
}

// Width 13 leaves three spare bits in its second byte, 640 fills 80 bytes exactly, and 5280 makes
// plane rows of 660 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, WholePicture,
                         ::testing::Values(Size{1, 3}, Size{13, 5}, Size{640, 4}, Size{5280, 3}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, hence the x in 13x5.
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

// --aspect repeats rows: the colour display's pixels are 48:35, the monochrome one's 12:5.
TEST(WholePictureAspect, RowsRepeatedToTheMonitorsShape) {
    struct Case {
        const char* display;
        int height;
        int stretched;
        Rgb (*colour)(int);
    };
    for (const Case c : {Case{"colour", 35, 48, colour_of}, Case{"mono", 5, 12, monochrome_of}}) {
        SCOPED_TRACE(c.display);
        TempDir dir;
        const fs::path picture = dir.path() / "p.tpi";
        const fs::path png = dir.path() / "p.png";
        // Each row one value, so every output row shows which row it repeats.
        write_file(picture, encoded_picture(9, static_cast<std::int16_t>(c.height),
                                            [](int, int y) { return y % 8 == 0 ? 7 : y % 8; }));
        const ProcessResult run = convert({"to-png", "--aspect", "--display", c.display, picture.string()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const auto pixels = read_png(png);
        ASSERT_TRUE(pixels);
        ASSERT_EQ(pixels->height, static_cast<std::uint32_t>(c.stretched));
        EXPECT_EQ(pixels->pixels_per_unit_x, 1u);
        EXPECT_EQ(pixels->pixels_per_unit_y, 1u);
        for (int y = 0; y < c.stretched; ++y) {
            // The source row is the one under the output row's centre. With 5 rows stretched to
            // 12, output row 1 gives 1.5 * 5 / 12 = 0.625, so row 0, and output row 2 gives 1.04,
            // so row 1.
            const int source = static_cast<int>((y + 0.5) * c.height / c.stretched);
            // Must follow the rule the picture was drawn with. Rows 1 to 4 hold values below 7, so
            // in the monochrome case only row 0 is white.
            const int value = source % 8 == 0 ? 7 : source % 8;
            ASSERT_EQ(pixels->at(4, y), c.colour(value)) << "row " << y;
        }
    }
}

}  // namespace
}  // namespace triplane::testing

namespace triplane::testing {
namespace {

// --size N: the monitor's shape with the longer side N, by the area reduction, so a one-pixel
// line survives the reduction as a visibly brighter column.
TEST(WholePictureSize, MonitorShapeAndThinLinesSurvive) {
    struct Case {
        std::vector<std::string> options;
        int width;
        int height;
        std::uint32_t out_width;
        std::uint32_t out_height;
    };
    // The longer side gets N and the other follows from the pixel shape: 100x700 is 100/48 by
    // 700/35, about 2.08 by 20, so a height of 300 gives a width of 31.
    const Case cases[] = {{{"--size", "320"}, 640, 350, 320, 240},
                          {{"--size", "120", "--display", "mono"}, 640, 200, 120, 90},
                          {{"--size", "300"}, 100, 700, 31, 300},
                          {{"--size", "100", "--screen"}, 640, 350, 100, 75}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[1]);
        TempDir dir;
        const fs::path picture = dir.path() / "p.tpi";
        const fs::path png = dir.path() / "p.png";
        // Black-ish background (value 0) with a white line one pixel wide at column 33.
        write_file(picture, encoded_picture(static_cast<std::uint16_t>(c.width),
                                            static_cast<std::int16_t>(c.height),
                                            [](int x, int) { return x == 33 ? 7 : 0; }));
        std::vector<std::string> args{"to-png", picture.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProcessResult run = convert(args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const auto pixels = read_png(png);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->width, c.out_width);
        EXPECT_EQ(pixels->height, c.out_height);
        EXPECT_EQ(pixels->pixels_per_unit_x, 1u);
        EXPECT_EQ(pixels->pixels_per_unit_y, 1u);
        int brightest = 0;
        const std::uint32_t y = pixels->height / 2;
        for (std::uint32_t x = 0; x < pixels->width; ++x) {
            brightest = std::max<int>(brightest, pixels->at(x, y)[0]);
        }
        // The last column holds background alone. At the strongest reduction, 640 columns to 100,
        // the line covers only 1/6.4 of its output column, so the margin asked for is far below
        // full white.
        EXPECT_GT(brightest, pixels->at(pixels->width - 1, y)[0] + 20);
    }
}

}  // namespace
}  // namespace triplane::testing
