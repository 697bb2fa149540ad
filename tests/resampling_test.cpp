#include "platform/resampling.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace triplane::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The picture's pixels as RGB triples, for comparing them one by one.
std::vector<std::array<std::uint8_t, 3>> pixels_of(const Bytes& rgb) {
    std::vector<std::array<std::uint8_t, 3>> pixels(rgb.size() / 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    }
    return pixels;
}

// A 256x3 picture in which neighbours across differ in every channel and every byte value
// occurs in each channel; the rows are the same.
Bytes every_byte_value() {
    Bytes rgb;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 256; ++x) {
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(255 - x),
                                   static_cast<std::uint8_t>((x * 101 + 7) % 256)});
        }
    }
    return rgb;
}

// Along an axis at 1x or more each source pixel is repeated, unchanged, in runs of the whole
// scale or one more; an axis at 1x or more beside a reduced one keeps its values exactly too.
TEST(ResampleRgb, ExactAtOneTimesAndAboveForEveryByteValue) {
    const Bytes source = every_byte_value();
    const std::vector<std::array<std::uint8_t, 3>> source_row =
        pixels_of(Bytes(source.begin(), source.begin() + 256 * 3));
    for (const PixelSize target : {PixelSize{256, 3}, PixelSize{512, 6}, PixelSize{700, 7},
                                   PixelSize{257, 4}, PixelSize{256, 2}, PixelSize{300, 1}}) {
        const Bytes scaled = resample_rgb(source, {256, 3}, target);
        ASSERT_EQ(scaled.size(), 3U * static_cast<std::size_t>(target.width) * target.height);
        const std::vector<std::array<std::uint8_t, 3>> pixels = pixels_of(scaled);
        const int shortest_run = target.width / 256;
        for (int y = 0; y < target.height; ++y) {
            std::vector<std::array<std::uint8_t, 3>> collapsed;
            std::vector<int> runs;
            for (int x = 0; x < target.width; ++x) {
                const auto& pixel = pixels[static_cast<std::size_t>(y) * target.width + x];
                if (collapsed.empty() || collapsed.back() != pixel) {
                    collapsed.push_back(pixel);
                    runs.push_back(0);
                }
                ++runs.back();
            }
            ASSERT_EQ(collapsed, source_row) << target.width << "x" << target.height << " row " << y;
            for (const int run : runs) {
                EXPECT_TRUE(run == shortest_run || run == shortest_run + 1)
                    << target.width << "x" << target.height << " run " << run;
            }
        }
    }
}

// The weights of every shown pixel sum to one: an even colour stays that colour exactly,
// whatever the reduction.
TEST(ResampleRgb, AnEvenColourKeepsItsValueAtEveryReduction) {
    for (int value = 0; value < 256; ++value) {
        const auto v = static_cast<std::uint8_t>(value);
        const Bytes source(640 * 7 * 3, v);
        for (const PixelSize target : {PixelSize{500, 5}, PixelSize{320, 3}, PixelSize{213, 7},
                                       PixelSize{639, 1}, PixelSize{1, 1}}) {
            const Bytes scaled = resample_rgb(source, {640, 7}, target);
            ASSERT_EQ(scaled.size(), 3U * static_cast<std::size_t>(target.width) * target.height);
            ASSERT_TRUE(std::all_of(scaled.begin(), scaled.end(), [&](auto b) { return b == v; }))
                << "value " << value << " at " << target.width << "x" << target.height;
        }
    }
}

// Wherever a one-pixel white line lies on black, at 0.78x and 0.5x it shows as a clearly bright
// pixel, and the light it carries is neither lost nor added to.
TEST(ResampleRgb, AOnePixelLineStaysClearlyBrighterThanItsBackground) {
    struct Case {
        PixelSize source;
        PixelSize target;
    };
    const Case cases[] = {
        {{640, 1}, {500, 1}}, {{640, 1}, {320, 1}},  // a vertical line, across
        {{1, 350}, {1, 273}}, {{1, 350}, {1, 175}},  // a horizontal line, down
        {{640, 4}, {500, 9}},                        // across only, down at 1x or more
    };
    for (const Case& c : cases) {
        const bool across = c.target.width < c.source.width;
        const int length = across ? c.source.width : c.source.height;
        const int shown_length = across ? c.target.width : c.target.height;
        for (int line = 0; line < length; ++line) {
            Bytes source(3U * static_cast<std::size_t>(c.source.width) * c.source.height, 0);
            for (int y = 0; y < c.source.height; ++y) {
                for (int x = 0; x < c.source.width; ++x) {
                    if ((across ? x : y) == line) {
                        std::fill_n(source.begin() + 3 * (static_cast<std::ptrdiff_t>(y) *
                                                              c.source.width + x), 3, 255);
                    }
                }
            }
            const Bytes scaled = resample_rgb(source, c.source, c.target);
            ASSERT_EQ(scaled.size(), 3U * static_cast<std::size_t>(c.target.width) * c.target.height);
            // Along the line's first crossing: one pixel per shown position.
            int brightest = 0;
            double light = 0;
            for (int i = 0; i < shown_length; ++i) {
                const std::size_t at = 3U * static_cast<std::size_t>(across ? i : i * c.target.width);
                brightest = std::max<int>(brightest, scaled[at]);
                const double v = scaled[at] / 255.0;
                light += v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            }
            EXPECT_GE(brightest, 140) << c.target.width << "x" << c.target.height << " line " << line;
            EXPECT_NEAR(light * length / shown_length, 1.0, 0.02)
                << c.target.width << "x" << c.target.height << " line " << line;
        }
    }
}

TEST(ResampleRgb, EmptySizesAndShortSourcesGiveNothing) {
    const Bytes source(4 * 2 * 3, 9);
    EXPECT_TRUE(resample_rgb(source, {4, 2}, {0, 1}).empty());
    EXPECT_TRUE(resample_rgb(source, {4, 2}, {2, -1}).empty());
    EXPECT_TRUE(resample_rgb(source, {0, 2}, {2, 1}).empty());
    EXPECT_TRUE(resample_rgb(source, {4, 3}, {2, 1}).empty());  // source too short
    EXPECT_EQ(resample_rgb(source, {4, 2}, {2, 1}), Bytes(6, 9));
}

}  // namespace
}  // namespace triplane::platform
