/*
 * Builds the pictures the benchmarks decode, either by splitting a picture file into its row
 * records or by encoding a canvas row by row. Both paths set the width and count first, then
 * append each row's packed bytes and its offset, and finish by decoding the whole picture. That
 * last step relies on the count, offsets and packed bytes all being in place. The decoded rows
 * serve as the plain bytes that memcpy is timed on.
 */
#include "packed_picture.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "image/image_format.hpp"
#include "image/row_decoder.hpp"
#include "image/row_encoder.hpp"
#include "picture_writer.hpp"

namespace triplane::bench {
namespace {

void decode_all(PackedPicture& picture) {
    // Room for the last row's run past the count.
    picture.decoded.assign(picture.rows() * picture.count + max_decode_overrun, 0);
    for (std::size_t row = 0; row < picture.rows(); ++row) {
        // Rows must be decoded in ascending order: a run that passes the count spills into the
        // next row's space, which that row's own decode then overwrites.
        decode_row(picture.packed_row(row), picture.decoded.data() + row * picture.count,
                   picture.count);
    }
    picture.decoded.resize(picture.rows() * picture.count);
}

}  // namespace

std::string scene_path() {
    const char* chosen = std::getenv("TRIPLANE_BENCH_SCENE");
    // A variable set to nothing counts as unset.
    if (chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    const std::string scene = TRIPLANE_SOURCE_DIR "/examples/scene.tpi";
    return std::filesystem::exists(scene) ? scene : TRIPLANE_SOURCE_DIR "/examples/testcard.tpi";
}

PackedPicture read_packed_picture(const std::string& path) {
    std::ifstream file{path, std::ios::binary};
    if (!file) {
        throw std::runtime_error{path + ": can't be opened"};
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>{file}, {}};
    if (bytes.size() < image_header_size) {
        throw std::runtime_error{path + ": not a picture file (no whole header)"};
    }
    PackedPicture picture;
    picture.width = header_width(bytes.data());
    picture.count = decode_count(plane_stride(picture.width));
    const std::int16_t height = header_height(bytes.data());
    std::size_t at = image_header_size;
    // A height of zero or less gives a picture with no rows, and bytes after the last row are
    // ignored.
    for (int row = 0; row < height; ++row) {
        // The subtraction can't wrap, since each check keeps `at` within the file's size.
        if (bytes.size() - at < record_length_size) {
            throw std::runtime_error{path + ": row " + std::to_string(row) + " is cut off"};
        }
        const std::size_t length = packed_length(bytes[at], bytes[at + 1]);
        at += record_length_size;
        if (bytes.size() - at < length) {
            throw std::runtime_error{path + ": row " + std::to_string(row) + " is cut off"};
        }
        // Taken before the insert, so the offset is this row's start; the length bytes are not
        // kept.
        picture.row_offsets.push_back(picture.packed.size());
        picture.packed.insert(picture.packed.end(), bytes.begin() + static_cast<long>(at),
                              bytes.begin() + static_cast<long>(at + length));
        at += length;
    }
    decode_all(picture);
    return picture;
}

PackedPicture pack_canvas(const samples::SampleCanvas& canvas) {
    PackedPicture picture;
    picture.width = static_cast<std::uint16_t>(canvas.width());
    picture.count = decode_count(plane_stride(picture.width));
    std::vector<std::uint8_t> packed(encoded_size_limit(picture.count));
    for (int y = 0; y < canvas.height(); ++y) {
        const std::vector<std::uint8_t> row = samples::decoded_row(canvas, y);
        // The buffer is reused for each row, so only the first `length` bytes belong to this one.
        const std::size_t length = encode_row(row.data(), picture.count, packed.data());
        picture.row_offsets.push_back(picture.packed.size());
        picture.packed.insert(picture.packed.end(), packed.begin(),
                              packed.begin() + static_cast<long>(length));
    }
    decode_all(picture);
    return picture;
}

samples::SampleCanvas wide_canvas() {
    samples::SampleCanvas canvas{5280, 64};
    canvas.fill_dithered_gradient(0, 0, 5280, 64, 2, 7);
    // Each line ends at the mirrored column: x = 97 runs from (97, 0) to (5182, 63).
    for (int x = 0; x < 5280; x += 97) {
        canvas.draw_line(x, 0, 5279 - x, 63, 4);
    }
    return canvas;
}

}  // namespace triplane::bench
