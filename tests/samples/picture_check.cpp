/*
 * Walks the file front to back with one running position: the header, then for each row a length
 * record and its packed bytes. The row decoder expands those bytes into three planes laid end to
 * end, and each pixel is rebuilt from one bit of each plane. The first mismatch ends the walk with
 * a message saying where it was. Lengths are compared with the file size before the bytes are
 * used, so a truncated file gives a failed assertion instead of a read past its end.
 */
#include "picture_check.hpp"

#include <cstddef>

#include "image/image_format.hpp"
#include "image/row_decoder.hpp"

namespace triplane::samples::testing {

::testing::AssertionResult decodes_to(const std::vector<std::uint8_t>& file,
                                      const SampleCanvas& canvas) {
    if (file.size() < image_header_size) {
        return ::testing::AssertionFailure() << "file of " << file.size() << " bytes has no header";
    }
    const std::uint16_t width = header_width(file.data());
    const std::int16_t height = header_height(file.data());
    // This has to come before the row loop, which passes the header's sizes on to canvas.at().
    if (width != canvas.width() || height != canvas.height()) {
        return ::testing::AssertionFailure() << "header says " << width << "x" << height
                                             << ", canvas is " << canvas.width() << "x"
                                             << canvas.height();
    }
    const std::size_t stride = plane_stride(width);
    const std::uint16_t count = decode_count(plane_stride(width));
    // One buffer serves every row, with extra room after the three planes for the decoder to
    // overrun into.
    std::vector<std::uint8_t> decoded(std::size_t{count} + max_decode_overrun);
    std::size_t position = image_header_size;
    for (int y = 0; y < height; ++y) {
        if (position + record_length_size > file.size()) {
            return ::testing::AssertionFailure() << "file ends before row " << y;
        }
        const std::uint16_t length = packed_length(file[position], file[position + 1]);
        position += record_length_size;
        if (position + length > file.size()) {
            return ::testing::AssertionFailure() << "row " << y << " runs past the end";
        }
        // The decoder may read a whole run past what it needs; give it a private copy.
        std::vector<std::uint8_t> packed(file.begin() + static_cast<std::ptrdiff_t>(position),
                                         file.begin() +
                                             static_cast<std::ptrdiff_t>(position + length));
        packed.resize(std::size_t{length} + 2 * max_run_length, 0);
        decode_row(packed.data(), decoded.data(), count);
        position += length;
        // The loop covers whole bytes: a width of 13 has a stride of 2, so pixels 13 to 15 are
        // checked as zero padding.
        for (std::size_t x = 0; x < stride * 8; ++x) {
            int value = 0;
            for (std::size_t plane = 0; plane < 3; ++plane) {
                // With a stride of 2, pixel 9 of plane 2 is in byte 2 * 2 + 1 = 5 at bit 6, and
                // adds 4 to the value.
                const std::uint8_t byte = decoded[plane * stride + x / 8];
                value |= ((byte >> (7 - x % 8)) & 1) << plane;
            }
            const int expected = x < width ? canvas.at(static_cast<int>(x), y) : 0;
            if (value != expected) {
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " decodes to " << value << ", expected "
                       << expected << (x < width ? "" : " (padding)");
            }
        }
    }
    if (position != file.size()) {
        return ::testing::AssertionFailure() << file.size() - position
                                             << " bytes follow the last row";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace triplane::samples::testing
