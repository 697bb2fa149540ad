// The program's icon: the planes' squares, their overlaps in the colour display's colours, the
// outline and the clear background, as the PNG the desktop is given.

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <string>

#include "icon.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using triplane::testing::TempDir;

// Rows run top to bottom with four bytes a pixel and no padding between them. The sizes stay 0
// when a file could not be read.
struct RgbaPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    // The caller keeps x and y inside the image. In a 16-pixel-wide icon, (3, 2) starts at byte (2
    // * 16 + 3) * 4 = 140.
    std::array<std::uint8_t, 4> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

// An empty or undecodable file gives a width of 0, so the callers' ASSERT_EQ on the width ends the
// test before at() can index missing pixels.
RgbaPixels read_rgba(const fs::path& path) {
    const std::vector<std::uint8_t> file = triplane::testing::read_file(path);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    RgbaPixels pixels;
    if (file.empty() || !png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        return pixels;
    }
    // The format has to be set between the two libpng calls: PNG_IMAGE_SIZE and the final read
    // both depend on it. A 16x16 icon then needs 1024 bytes.
    image.format = PNG_FORMAT_RGBA;
    pixels.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks libpng for tightly packed rows, which is the layout at() assumes.
    if (png_image_finish_read(&image, nullptr, pixels.rgba.data(), 0, nullptr) != 0) {
        pixels.width = image.width;
        pixels.height = image.height;
    }
    png_image_free(&image);
    return pixels;
}

// The size is part of the file name, so icons of several sizes can share one directory.
RgbaPixels written_icon(int size, const TempDir& dir) {
    const fs::path path = dir.path() / ("icon-" + std::to_string(size) + ".png");
    triplane::samples::write_icon_png(triplane::samples::make_icon(size), path);
    return read_rgba(path);
}

// A character a pixel: '.' clear, '#' the outline, else the plane bits 1-7 by colour.
char pixel_name(const std::array<std::uint8_t, 4>& pixel) {
    if (pixel[3] == 0) {
        return '.';
    }
    // Each plane bit raises one channel from 85 to 255: 1 blue, 2 green, 4 red. So '3' is green
    // and blue together, and the outline has the colour of no bits set.
    const std::array<std::pair<std::array<std::uint8_t, 3>, char>, 8> colours{{
        {{85, 85, 85}, '#'},   {{85, 85, 255}, '1'},  {{85, 255, 85}, '2'},  {{85, 255, 255}, '3'},
        {{255, 85, 85}, '4'},  {{255, 85, 255}, '5'}, {{255, 255, 85}, '6'}, {{255, 255, 255}, '7'},
    }};
    for (const auto& [rgb, name] : colours) {
        // A partly transparent or blended pixel matches no entry and shows as '?', so soft edges
        // fail the tests.
        if (pixel[0] == rgb[0] && pixel[1] == rgb[1] && pixel[2] == rgb[2] && pixel[3] == 255) {
            return name;
        }
    }
    return '?';
}

TEST(Icon, AtSixteenPixelsIsThePlanesOutlinedOnAClearGround) {
    TempDir dir;
    const RgbaPixels icon = written_icon(16, dir);
    ASSERT_EQ(icon.width, 16U);
    ASSERT_EQ(icon.height, 16U);
    std::string picture;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            picture += pixel_name(icon.at(x, y));
        }
        picture += '\n';
    }
    // Each plane is a ten-pixel square, starting at pixel 1, 3 and 5 both across and down.
    EXPECT_EQ(picture,
              "############....\n"
              "#1111111111#....\n"
              "#1111111111###..\n"
              "#113333333322#..\n"
              "#113333333322###\n"
              "#11337777776644#\n"
              "#11337777776644#\n"
              "#11337777776644#\n"
              "#11337777776644#\n"
              "#11337777776644#\n"
              "#11337777776644#\n"
              "###226666666644#\n"
              "..#226666666644#\n"
              "..###4444444444#\n"
              "....#4444444444#\n"
              "....############\n");
}

TEST(Icon, KeepsItsShapeAtEverySize) {
    TempDir dir;
    // 22 does not divide 256 evenly, so it exercises the rounding of the edges.
    for (const int size : {22, 48, 256, 512}) {
        SCOPED_TRACE(size);
        const RgbaPixels icon = written_icon(size, dir);
        ASSERT_EQ(icon.width, static_cast<std::uint32_t>(size));
        // Points of the 256-unit drawing: the corners outside every plane, each plane's own
        // part, two overlaps, and the centre where all three are set.
        const auto at = [&](int x, int y) { return pixel_name(icon.at(x * size / 256, y * size / 256)); };
        EXPECT_EQ(at(250, 2), '.');
        EXPECT_EQ(at(2, 250), '.');
        EXPECT_EQ(at(30, 30), '1');
        EXPECT_EQ(at(192, 64), '2');
        EXPECT_EQ(at(224, 224), '4');
        EXPECT_EQ(at(64, 64), '3');
        EXPECT_EQ(at(192, 192), '6');
        EXPECT_EQ(at(128, 128), '7');
        // Just outside the left edge of the first square and below the last one.
        const int first_start = (16 * size + 128) / 256;
        // Adding 128 rounds to the nearest pixel. At size 22 the first square starts at 480 / 256
        // = 1 and the last one ends before 5408 / 256 = 21, which is the outline's row.
        const int last_end = (240 * size + 128) / 256;
        EXPECT_EQ(pixel_name(icon.at(first_start - 1, size / 2)), '#');
        EXPECT_EQ(pixel_name(icon.at(size / 2, last_end)), '#');
        // The outline is 8 units wide but never less than a pixel: 1 at size 22, 2 at 48 and 16 at
        // 512.
        EXPECT_EQ(triplane::samples::icon_outline_width(size), std::max(1, (8 * size + 128) / 256));
    }
}

TEST(Icon, RefusesASizeOutsideItsRange) {
    EXPECT_THROW(triplane::samples::make_icon(8), std::invalid_argument);
    EXPECT_THROW(triplane::samples::make_icon(2048), std::invalid_argument);
}

}  // namespace
