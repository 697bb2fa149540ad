/*
 * Checks the picture format's arithmetic at the ends of its 16-bit ranges: plane stride and decode
 * count from a width, packed length from a record's two length bytes, and the header's width and
 * height, read from set bytes and stored back.
 */
#include "image/image_format.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "hex.hpp"

namespace triplane::testing {
namespace {

TEST(PlaneStride, RoundsTheWidthUpToWholeWordsIn16Bits) {
    // Width 17 needs two words, 4 bytes. From 65521 on, rounding up passes 65535 and wraps, so the
    // stride is 0.
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {
        {0, 0},  {1, 2},  {16, 2},   {17, 4},     {640, 80},   {641, 82},
        {5280, 660}, {65520, 8190}, {65521, 0}, {65535, 0},
    };
    for (const auto& [width, stride] : cases) {
        EXPECT_EQ(plane_stride(width), stride) << "width " << width;
    }
    EXPECT_EQ(decode_count(8190), max_decode_count);
}

TEST(PlaneStride, NoWidthAsksTheDecoderForMoreThanItsRange) {
    std::uint16_t largest = 0;
    // The counter is 32 bits wide because a 16-bit one could not pass 0xFFFF and the loop would
    // not end.
    for (std::uint32_t width = 0; width <= 0xFFFF; ++width) {
        largest = std::max(largest, decode_count(plane_stride(static_cast<std::uint16_t>(width))));
    }
    EXPECT_EQ(largest, max_decode_count);
}

TEST(RowRecord, LengthIsBigEndianAndCountsItself) {
    EXPECT_EQ(packed_length(0x00, 0xF2), 240);
    EXPECT_EQ(packed_length(0x00, 0x09), 7);
    EXPECT_EQ(packed_length(0x00, 0x02), 0);
    EXPECT_EQ(packed_length(0x00, 0x00), 65534);  // 16-bit wrap
    EXPECT_EQ(packed_length(0x00, 0x01), 65535);
    EXPECT_EQ(packed_length(0x08, 0x02), 2048);

    std::uint8_t stored[2];
    // The stored length includes its own two bytes: 240 + 2 = 242, which is 0xF2.
    store_record_length(stored, 240);
    EXPECT_EQ(stored[0], 0x00);
    EXPECT_EQ(stored[1], 0xF2);
}

TEST(ImageHeader, WidthIsUnsignedAndHeightSignedLittleEndian) {
    std::vector<std::uint8_t> header(image_header_size, 0);
    header[2] = 0x80;
    header[3] = 0x02;
    header[4] = 0x00;
    header[5] = 0x80;
    EXPECT_EQ(header_width(header.data()), 640);
    EXPECT_EQ(header_height(header.data()), -32768);

    store_image_header(header.data(), 65535, 350);
    EXPECT_EQ(header_width(header.data()), 65535);
    EXPECT_EQ(header_height(header.data()), 350);
    EXPECT_EQ(header[0], 0);
    EXPECT_EQ(header[6], 0);
}

}  // namespace
}  // namespace triplane::testing
