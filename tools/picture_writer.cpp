/*
 * Encodes a canvas into the bytes of a picture file and writes them out. Each row is split into
 * three bit planes, passed through the row encoder and appended behind the header, top row first.
 * The whole file is built in memory before the output is opened, so an exception while encoding
 * leaves the destination untouched.
 */
#include "picture_writer.hpp"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "image/image_format.hpp"
#include "image/row_record.hpp"
#include "platform/output_file.hpp"

namespace triplane::samples {

std::vector<std::uint8_t> decoded_row(const SampleCanvas& canvas, int y) {
    // The canvas limits its width to 65520 and its height to 32767, so the narrowing casts here
    // and in the header lose nothing.
    const std::size_t stride = plane_stride(static_cast<std::uint16_t>(canvas.width()));
    std::vector<std::uint8_t> row(3 * stride, 0);
    for (int x = 0; x < canvas.width(); ++x) {
        const int value = canvas.at(x, y);
        // For x = 10 the bit is 0x80 >> 2 = 0x20 in byte 1 of a plane; value 5 sets it in planes 0
        // and 2.
        const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
        for (std::size_t plane = 0; plane < 3; ++plane) {
            if ((value >> plane) & 1) {
                row[plane * stride + static_cast<std::size_t>(x / 8)] |= bit;
            }
        }
    }
    return row;
}

std::vector<std::uint8_t> picture_bytes(const SampleCanvas& canvas) {
    std::vector<std::uint8_t> file(image_header_size);
    store_image_header(file.data(), static_cast<std::uint16_t>(canvas.width()),
                       static_cast<std::int16_t>(canvas.height()));
    std::vector<std::uint8_t> record;
    for (int y = 0; y < canvas.height(); ++y) {
        const std::vector<std::uint8_t> decoded = decoded_row(canvas, y);
        // The encoder needs room for its largest possible result. The buffer is reused between
        // rows, so only the first `size` bytes belong to this one.
        record.resize(record_size_limit(decoded.size()));
        const std::size_t size =
            encode_record(decoded.data(), static_cast<std::uint16_t>(decoded.size()), record.data());
        file.insert(file.end(), record.begin(), record.begin() + static_cast<std::ptrdiff_t>(size));
    }
    return file;
}

void write_picture(const SampleCanvas& canvas, const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = picture_bytes(canvas);
    const platform::OutputResult result =
        platform::write_output_file(path.string(), {}, [&](std::FILE* file) {
            // A short write counts as failure, which surfaces below as the exception.
            return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        });
    if (!result.ok()) {
        throw std::runtime_error("Could not write " + path.string() + ": " +
                                 platform::describe(result) + ".");
    }
}

}  // namespace triplane::samples
