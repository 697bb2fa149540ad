/*
 * Draws pictures on the emulated video adapter and compares what it gives back, as indices, packed
 * rows or RGB, with positions worked out by hand or with a slow model that handles one bit at a
 * time. Pictures are built as a four-byte size followed by plane rows, the layout both sides take.
 * A mode set leaves the adapter blank, like a new model. From then on both must get the same
 * pictures in the same order, because a picture changes only the pixels it covers.
 */
#include "platform/emulated_adapter.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace triplane::platform {
namespace {

// A picture of `width` x `height` pixels, `planes` plane rows a row, every bit set.
std::vector<std::uint8_t> solid_picture(int width, int height, int planes) {
    std::vector<std::uint8_t> picture{static_cast<std::uint8_t>(width & 0xFF),
                                      static_cast<std::uint8_t>(width >> 8),
                                      static_cast<std::uint8_t>(height & 0xFF),
                                      static_cast<std::uint8_t>(height >> 8)};
    // Plane rows are padded to whole bytes and the padding bits are set too, so drawing that fails
    // to mask them lights pixels beside the picture. A 3x2 picture with one plane takes 4 + 1 * 1
    // * 2 = 6 bytes.
    picture.resize(4 + static_cast<std::size_t>((width + 7) / 8) * planes * height, 0xFF);
    return picture;
}

// A picture of random bits, those past `width` in each plane row included.
std::vector<std::uint8_t> random_picture(int width, int height, int planes, std::mt19937& random) {
    std::vector<std::uint8_t> picture = solid_picture(width, height, planes);
    for (std::size_t i = 4; i < picture.size(); ++i) {
        picture[i] = static_cast<std::uint8_t>(random());
    }
    return picture;
}

// The screen as palette indices, one a pixel, drawn the plain way: one bit at a time.
class ReferenceScreen {
public:
    // The indices start at 0, the state of the adapter's screen after a mode set, so the two agree
    // before anything is drawn.
    explicit ReferenceScreen(const VideoMode& mode)
        : mode_(mode), indices_(static_cast<std::size_t>(mode.width) * mode.height) {}

    void put_image(int x, int y, const std::vector<std::uint8_t>& picture) {
        const int width = picture[0] | (picture[1] << 8);
        const int height = picture[2] | (picture[3] << 8);
        // No clipping: a picture that sticks out anywhere is dropped whole, which is what the
        // adapter is expected to do.
        if (x < 0 || y < 0 || x + width > mode_.width || y + height > mode_.height) {
            return;
        }
        const std::size_t row_bytes = static_cast<std::size_t>(width + 7) / 8;
        const std::uint8_t* plane_row = picture.data() + 4;
        for (int row = 0; row < height; ++row) {
            // The plane rows of one picture row lie together, plane 0 first, so the pointer just
            // moves on after each plane and is not worked out from `row`.
            for (int plane = 0; plane < mode_.bit_planes; ++plane, plane_row += row_bytes) {
                for (int i = 0; i < width; ++i) {
                    // The leftmost pixel is the top bit: i = 10 reads byte 1 shifted right by 5.
                    const int bit = (plane_row[i / 8] >> (7 - i % 8)) & 1;
                    std::uint8_t& index = at(x + i, y + row);
                    // Replaces this plane's bit and keeps the others: index 10 with plane 1 and
                    // bit 0 becomes 8.
                    index = static_cast<std::uint8_t>((index & ~(1 << plane)) | (bit << plane));
                }
            }
        }
    }

    std::uint8_t& at(int x, int y) {
        return indices_[static_cast<std::size_t>(y) * mode_.width + static_cast<std::size_t>(x)];
    }

private:
    VideoMode mode_;
    std::vector<std::uint8_t> indices_;
};

// Draws the same random screen on the adapter and the reference.
void draw_random_screen(EmulatedAdapter& adapter, ReferenceScreen& reference,
                        const VideoMode& mode, std::mt19937& random) {
    const auto screen = random_picture(mode.width, mode.height, mode.bit_planes, random);
    // A failed assertion leaves just this helper, not the test that called it, and the reference
    // then stays undrawn.
    ASSERT_TRUE(adapter.put_image(0, 0, screen.data(), 3));
    reference.put_image(0, 0, screen);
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
    // The window reaches one pixel beyond the block on each side. The block ends with the last bit
    // of a byte, x = 7, so its set padding bits would show at x = 8 if they were drawn.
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

TEST(EmulatedAdapter, PutImageMatchesBitByBitDrawingAtEveryOffsetWidthAndEdge) {
    std::mt19937 random{12};
    for (const VideoMode& mode : {colour_mode, monochrome_mode}) {
        EmulatedAdapter adapter{AdapterKind::vga};
        adapter.set_graphics_mode(mode);
        ReferenceScreen reference{mode};
        draw_random_screen(adapter, reference, mode, random);
        struct Place {
            int x;
            int y;
        };
        for (const int width : {1, 2, 5, 7, 8, 9, 15, 16, 17, 24, 31, 33, 64, 71, 100, 633, 640}) {
            std::vector<Place> places;
            for (int x = 0; x < 18; ++x) {
                // Eighteen positions put the left edge at each bit of a byte at least twice.
                places.push_back({x, 3});
            }
            // Against the right and bottom edges, and just past them, where nothing is drawn.
            for (int past = -9; past <= 2; ++past) {
                // `past` is how far the right edge lies beyond the screen: up to 0 it fits, 1 and
                // 2 do not. For the widest pictures the lower values make x negative, so width 640
                // fits only at 0.
                places.push_back({mode.width - width + past, mode.height - 2});
            }
            places.push_back({5, mode.height - 1});
            places.push_back({-1, 4});
            places.push_back({3, -1});
            for (const Place& place : places) {
                const auto picture = random_picture(width, 2, mode.bit_planes, random);
                const bool fits = place.x >= 0 && place.y >= 0 && place.x + width <= mode.width &&
                                  place.y + 2 <= mode.height;
                EXPECT_EQ(adapter.put_image(static_cast<std::int16_t>(place.x),
                                            static_cast<std::int16_t>(place.y), picture.data(), 3),
                          fits);
                // Called for refused places as well; the reference refuses them by its own check,
                // so a picture the adapter drew wrongly shows up below.
                reference.put_image(place.x, place.y, picture);
                // Looks at whole rows, from one above the picture to one below, so stray writes
                // beside it are found; the bounds keep the rows on the screen.
                for (int y = std::max(place.y - 1, 0); y <= std::min(place.y + 2, mode.height - 1);
                     ++y) {
                    for (int x = 0; x < mode.width; ++x) {
                        ASSERT_EQ(adapter.colour_index(x, y), reference.at(x, y))
                            << "mode " << mode.number << ", width " << width << " at "
                            << place.x << "," << place.y << ": pixel " << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(EmulatedAdapter, RowsAndRgbCopiesShowEveryPixelOfARandomScreen) {
    std::mt19937 random{7};
    for (const VideoMode& mode : {colour_mode, monochrome_mode}) {
        EmulatedAdapter adapter{AdapterKind::vga};
        adapter.set_graphics_mode(mode);
        ReferenceScreen reference{mode};
        draw_random_screen(adapter, reference, mode, random);
        const auto width = static_cast<std::size_t>(mode.width);
        std::vector<std::uint8_t> rgb(width * mode.height * 3);
        adapter.copy_rgb(rgb);
        std::vector<std::uint8_t> indices(width);
        std::vector<std::uint8_t> nibbles(width / 2);
        for (int y = 0; y < mode.height; ++y) {
            adapter.copy_index_row(y, indices.data());
            adapter.copy_nibble_row(y, nibbles.data());
            for (int x = 0; x < mode.width; ++x) {
                const std::uint8_t index = reference.at(x, y);
                const auto column = static_cast<std::size_t>(x);
                ASSERT_EQ(indices[column], index) << "mode " << mode.number << " at " << x << "," << y;
                // Two pixels share a byte, the left one in the high half: x = 5 is the low half of
                // byte 2.
                ASSERT_EQ((nibbles[column / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0f, index)
                    << "mode " << mode.number << " at " << x << "," << y;
                // Three bytes a pixel, rows without padding: with 640 columns, pixel 2 of row 1
                // starts at (640 + 2) * 3 = 1926.
                const std::size_t at = (static_cast<std::size_t>(y) * width + column) * 3;
                ASSERT_EQ((Rgb8{rgb[at], rgb[at + 1], rgb[at + 2]}), mode.palette[index])
                    << "mode " << mode.number << " at " << x << "," << y;
                // With a single plane its bits are the whole index, so the packed row can be
                // compared directly.
                if (mode.bit_planes == 1) {
                    ASSERT_EQ((adapter.plane_row(0, y)[column / 8] >> (7 - x % 8)) & 1, index);
                }
            }
        }
    }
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
        // The buffer starts as 0x55, so a pixel that copy_rgb skipped would not pass for the black
        // of an uncovered one.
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
