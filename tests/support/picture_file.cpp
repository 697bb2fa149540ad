#include "support/picture_file.hpp"

#include "image/image_format.hpp"
#include "image/row_encoder.hpp"

namespace triplane::testing {

Bytes row_record(std::uint16_t record_length, const Bytes& packed) {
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

Bytes decoded_row(std::uint16_t width, const std::function<int(int x)>& value) {
    const std::uint16_t stride = plane_stride(width);
    Bytes row(std::size_t{3} * stride, 0);
    for (int x = 0; x < width && x < stride * 8; ++x) {
        const int v = value(x);
        for (int plane = 0; plane < 3; ++plane) {
            if ((v >> plane) & 1) {
                row[std::size_t(plane) * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return row;
}

Bytes encoded_picture(std::uint16_t width, std::int16_t height,
                      const std::function<int(int x, int y)>& value) {
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        const Bytes decoded = decoded_row(width, [&](int x) { return value(x, y); });
        Bytes packed(encoded_size_limit(decoded.size()));
        const std::uint16_t length = encode_row(decoded.data(),
                                                static_cast<std::uint16_t>(decoded.size()),
                                                packed.data());
        packed.resize(length);
        rows.push_back(std::move(packed));
    }
    return picture_file(width, height, rows);
}

}  // namespace triplane::testing
