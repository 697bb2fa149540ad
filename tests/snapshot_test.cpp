/*
 * Draws random pixels on an emulated adapter in a colour and a monochrome mode, writes the screen
 * to a PNG file and checks that file in two ways. The raw bytes are looked at first, because bit
 * depth, colour type, interlacing and palette order can't be seen any more once a decoder has
 * turned the file into RGB. Then the file is decoded, and its size, pixel shape and pixels are
 * compared with the mode and the adapter.
 */
#include "platform/snapshot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "support/png_reader.hpp"
#include "support/process.hpp"

namespace triplane::platform {
namespace {

using testing::TempDir;

// A screen of random pixels in `mode`, drawn as one picture.
void draw_random_screen(EmulatedAdapter& adapter, const VideoMode& mode, std::mt19937& random) {
    // Each size is stored low byte first: a width of 640 (0x280) would become 0x80, 0x02.
    std::vector<std::uint8_t> picture{static_cast<std::uint8_t>(mode.width & 0xFF),
                                      static_cast<std::uint8_t>(mode.width >> 8),
                                      static_cast<std::uint8_t>(mode.height & 0xFF),
                                      static_cast<std::uint8_t>(mode.height >> 8)};
    // Every plane holds one bit per pixel, so a row takes width / 8 bytes in each plane; this is
    // exact only for widths that are multiples of 8.
    picture.resize(4 + static_cast<std::size_t>(mode.width / 8) * mode.bit_planes * mode.height);
    for (std::size_t i = 4; i < picture.size(); ++i) {
        picture[i] = static_cast<std::uint8_t>(random());
    }
    ASSERT_TRUE(adapter.put_image(0, 0, picture.data(), 3));
}

TEST(Snapshot, APalettePngOfTheScreensPixelsAndShapeInEitherMode) {
    struct Case {
        VideoMode mode;
        int bit_depth;
    };
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 random{5};
    for (const Case& c : {Case{colour_mode, 4}, Case{monochrome_mode, 1}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode.number));
        EmulatedAdapter adapter{AdapterKind::vga};
        adapter.set_graphics_mode(c.mode);
        draw_random_screen(adapter, c.mode, random);
        TempDir dir;
        const auto path = dir.path() / "shot.png";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const bool written = write_screen_png(file, adapter);
        // Closing comes before the file is read back, since fclose writes out what is still
        // buffered, and before `written` is tested, so that the file is closed even when the write
        // failed.
        ASSERT_EQ(std::fclose(file), 0);
        ASSERT_TRUE(written);

        const std::vector<std::uint8_t> bytes = testing::read_file(path);
        // The signature takes 8 bytes and the IHDR chunk 25, which makes 33. IHDR's data starts at
        // 16, after its length and type, and its two 4-byte sizes put the bit depth at 24.
        ASSERT_GT(bytes.size(), 33U);
        EXPECT_EQ(bytes[24], c.bit_depth);
        EXPECT_EQ(bytes[25], 3);  // palette
        EXPECT_EQ(bytes[28], 0);  // not interlaced
        // The palette holds the mode's colours, in index order.
        const std::vector<std::uint8_t> plte{'P', 'L', 'T', 'E'};
        const auto at = std::search(bytes.begin(), bytes.end(), plte.begin(), plte.end());
        ASSERT_NE(at, bytes.end());
        // The four bytes before a chunk's type are its length, highest byte first, so at[-1] is
        // the lowest. That is the whole length below 256: 16 colours take 48 bytes.
        const auto length = static_cast<std::size_t>(at[-1]);
        ASSERT_EQ(length, c.mode.palette.size() * 3);
        for (std::size_t i = 0; i < c.mode.palette.size(); ++i) {
            EXPECT_EQ((Rgb8{at[4 + 3 * i], at[5 + 3 * i], at[6 + 3 * i]}), c.mode.palette[i]) << i;
        }

        const auto pixels = testing::read_png(path);
        ASSERT_TRUE(pixels);
        ASSERT_EQ(pixels->width, static_cast<std::uint32_t>(c.mode.width));
        ASSERT_EQ(pixels->height, static_cast<std::uint32_t>(c.mode.height));
        EXPECT_EQ(pixels->pixels_per_unit_x, static_cast<std::uint32_t>(c.mode.pixels_per_unit_x));
        EXPECT_EQ(pixels->pixels_per_unit_y, static_cast<std::uint32_t>(c.mode.pixels_per_unit_y));
        for (int y = 0; y < c.mode.height; ++y) {
            for (int x = 0; x < c.mode.width; ++x) {
                const Rgb8 colour = adapter.colour(x, y);
                ASSERT_EQ(pixels->at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)),
                          (std::array<std::uint8_t, 3>{colour.red, colour.green, colour.blue}))
                    << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace triplane::platform
