/*
 * Builds picture files in memory, either from rows that are already packed, which go in behind a
 * header unchecked, or from pixel values, which are drawn on a canvas and encoded.
 */
#include "support/picture_file.hpp"

#include "image/image_format.hpp"
#include "picture_writer.hpp"
#include "sample_canvas.hpp"

namespace triplane::testing {

Bytes row_record(std::uint16_t record_length, const Bytes& packed) {
    // The length is taken as given, high byte first, so a caller can make it disagree with the
    // size of `packed`.
    Bytes record{static_cast<std::uint8_t>(record_length >> 8),
                 static_cast<std::uint8_t>(record_length & 0xFF)};
    record.insert(record.end(), packed.begin(), packed.end());
    return record;
}

Bytes picture_file(std::uint16_t width, std::int16_t height, const std::vector<Bytes>& packed_rows) {
    Bytes file(image_header_size);
    store_image_header(file.data(), width, height);
    for (const Bytes& packed : packed_rows) {
        std::uint8_t length[record_length_size];
        store_record_length(length, static_cast<std::uint16_t>(packed.size()));
        file.insert(file.end(), length, length + record_length_size);
        file.insert(file.end(), packed.begin(), packed.end());
    }
    return file;
}

Bytes encoded_picture(std::uint16_t width, std::int16_t height,
                      const std::function<int(int x, int y)>& value) {
    samples::SampleCanvas canvas{width, height};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            canvas.set(x, y, value(x, y));
        }
    }
    return samples::picture_bytes(canvas);
}

std::size_t picture_file_offset_of_row(const Bytes& file, int row) {
    std::size_t offset = image_header_size;
    // The step is the stored length alone, so that length has to count its own two bytes: a stored
    // 12 covers 10 packed bytes. The walk stops early when no full length field is left.
    for (int y = 0; y < row && offset + 1 < file.size(); ++y) {
        offset += static_cast<std::size_t>(file[offset]) << 8 | file[offset + 1];
    }
    return offset;
}

}  // namespace triplane::testing
