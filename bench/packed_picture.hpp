#pragma once
// A picture's rows as the decoder meets them: each row's packed bytes, back to back as a file
// holds them, with the count the viewer asks the decoder for. Shared by the decoder's
// benchmarks and its instruction-count driver.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sample_canvas.hpp"

namespace triplane::bench {

struct PackedPicture {
    std::uint16_t width = 0;
    std::uint16_t count = 0;                 // decoded bytes per row: three planes
    std::vector<std::uint8_t> packed;        // every row's packed bytes, one after another
    std::vector<std::size_t> row_offsets;    // where each row starts in `packed`
    std::vector<std::uint8_t> decoded;       // every row decoded, `count` bytes each

    std::size_t rows() const { return row_offsets.size(); }
    const std::uint8_t* packed_row(std::size_t row) const { return packed.data() + row_offsets[row]; }
    const std::uint8_t* decoded_row(std::size_t row) const {
        return decoded.data() + row * std::size_t{count};
    }
};

// The picture the scene cases decode: $TRIPLANE_BENCH_SCENE if set, else examples/scene.tpi,
// else the test card.
std::string scene_path();

// Reads a picture file; throws std::runtime_error naming the file when it can't be read whole.
PackedPicture read_packed_picture(const std::string& path);

// Codes a canvas's rows as the converter would.
PackedPicture pack_canvas(const samples::SampleCanvas& canvas);

// 5280 pixels wide, the widest picture the viewer's buffers hold: dithered bands crossed by
// lines, like make-samples' large picture.
samples::SampleCanvas wide_canvas();

}  // namespace triplane::bench
