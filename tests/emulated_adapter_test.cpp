#include "platform/emulated_adapter.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace triplane::platform {
namespace {

// A picture of `width` x `height` pixels, `planes` plane rows a row, every bit set.
std::vector<std::uint8_t> solid_picture(int width, int height, int planes) {
    std::vector<std::uint8_t> picture{static_cast<std::uint8_t>(width & 0xFF),
                                      static_cast<std::uint8_t>(width >> 8),
                                      static_cast<std::uint8_t>(height & 0xFF),
                                      static_cast<std::uint8_t>(height >> 8)};
    picture.resize(4 + static_cast<std::size_t>((width + 7) / 8) * planes * height, 0xFF);
    return picture;
}

TEST(EmulatedAdapter, ModesTheAdapterKindCanShow) {
    EXPECT_TRUE(EmulatedAdapter{AdapterKind::vga}.can_show(colour_mode));
    EXPECT_TRUE(EmulatedAdapter{AdapterKind::vga}.can_show(monochrome_mode));
    EXPECT_FALSE(EmulatedAdapter{AdapterKind::cga}.can_show(colour_mode));
    EXPECT_TRUE(EmulatedAdapter{AdapterKind::cga}.can_show(monochrome_mode));
    EXPECT_FALSE(EmulatedAdapter{AdapterKind::none}.can_show(monochrome_mode));
}

TEST(EmulatedAdapter, PictureNotWhollyOnTheScreenIsNotDrawn) {
    EmulatedAdapter adapter{AdapterKind::vga};
    adapter.set_graphics_mode(colour_mode);
    const auto row = solid_picture(640, 1, 4);
    EXPECT_FALSE(adapter.put_image(0, 350, row.data(), 3));
    EXPECT_FALSE(adapter.put_image(0, -1, row.data(), 3));
    EXPECT_FALSE(adapter.put_image(1, 0, row.data(), 3));
    EXPECT_FALSE(adapter.put_image(0, 0, row.data(), 2));  // only replacing is supported
    EXPECT_EQ(adapter.colour_index(0, 0), 0);
    EXPECT_TRUE(adapter.put_image(0, 349, row.data(), 3));
    EXPECT_EQ(adapter.colour_index(639, 349), 15);
    EXPECT_EQ(adapter.colour_index(639, 348), 0);
}

TEST(EmulatedAdapter, ReplacesExactlyTheCoveredPixelsAtAnyPosition) {
    EmulatedAdapter adapter{AdapterKind::vga};
    adapter.set_graphics_mode(monochrome_mode);
    const auto block = solid_picture(3, 2, 1);  // mode 6 has one plane row per picture row
    ASSERT_TRUE(adapter.put_image(5, 10, block.data(), 3));
    for (int y = 9; y <= 12; ++y) {
        for (int x = 4; x <= 8; ++x) {
            const bool covered = x >= 5 && x <= 7 && y >= 10 && y <= 11;
            EXPECT_EQ(adapter.colour_index(x, y), covered ? 1 : 0) << x << "," << y;
        }
    }
    EXPECT_EQ(adapter.colour(6, 10), (Rgb8{255, 255, 255}));
    adapter.set_graphics_mode(monochrome_mode);  // a mode set clears display memory
    EXPECT_EQ(adapter.colour_index(6, 10), 0);
}

TEST(EmulatedAdapter, CopiesTheScreenAsRgbRowByRow) {
    struct Case {
        VideoMode mode;
        int planes;
        Rgb8 lit;  // the colour of a pixel with every plane set
    };
    const Case cases[] = {
        {monochrome_mode, 1, {255, 255, 255}},
        {colour_mode, 4, standard_palette[15]},
    };
    for (const Case& c : cases) {
        EmulatedAdapter adapter{AdapterKind::vga};
        adapter.set_graphics_mode(c.mode);
        const auto block = solid_picture(3, 2, c.planes);
        ASSERT_TRUE(adapter.put_image(5, c.mode.height - 2, block.data(), 3));
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(c.mode.width) * c.mode.height * 3,
                                      0x55);
        adapter.copy_rgb(rgb);
        for (int y = 0; y < c.mode.height; ++y) {
            for (int x = 0; x < c.mode.width; ++x) {
                const bool covered = x >= 5 && x <= 7 && y >= c.mode.height - 2;
                const Rgb8 expected = covered ? c.lit : Rgb8{0, 0, 0};
                const std::size_t at = (static_cast<std::size_t>(y) * c.mode.width + x) * 3;
                ASSERT_EQ((Rgb8{rgb[at], rgb[at + 1], rgb[at + 2]}), expected)
                    << "mode " << c.mode.number << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace triplane::platform
