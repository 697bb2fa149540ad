// Cost of one row: decoding its packed bytes, coding it back, and building its row image.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "display/row_display.hpp"
#include "image/image_format.hpp"
#include "image/row_decoder.hpp"
#include "image/row_encoder.hpp"
#include "packed_picture.hpp"
#include "picture_writer.hpp"
#include "sample_pictures.hpp"
#include "viewer/buffers.hpp"

namespace {

// A 640-pixel row of mixed content: long fills, short repeats and noisy stretches.
std::vector<std::uint8_t> mixed_row(std::uint16_t count) {
    // The fixed seed yields the same noisy bytes in every run, so timings stay comparable.
    std::mt19937 random{42};
    std::vector<std::uint8_t> row(count);
    for (std::size_t i = 0; i < row.size(); ++i) {
        // Blocks of 24 bytes take turns, so the pattern repeats every 96 bytes. In the third block
        // each value lasts 6 bytes: byte 48 gives (48 / 6) % 3 = 2, hence 0x57, and bytes 54, 60
        // and 66 start 0x55, 0x56 and 0x57.
        switch ((i / 24) % 4) {
            case 0: row[i] = 0xFF; break;
            case 1: row[i] = 0x00; break;
            case 2: row[i] = static_cast<std::uint8_t>(0x55 + (i / 6) % 3); break;
            default: row[i] = static_cast<std::uint8_t>(random()); break;
        }
    }
    return row;
}

void decode_640_pixel_row(benchmark::State& state) {
    const std::uint16_t count = decode_count(plane_stride(640));
    const std::vector<std::uint8_t> row = mixed_row(count);
    std::vector<std::uint8_t> packed(encoded_size_limit(count));
    // Packed once, ahead of the timed loop, so that only decoding is measured.
    encode_row(row.data(), count, packed.data());
    for (auto _ : state) {
        decode_row(packed.data(), decode_buffer, count);
        benchmark::DoNotOptimize(decode_buffer);
    }
    // Throughput counts decoded bytes, not packed ones.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}
BENCHMARK(decode_640_pixel_row);

// Of a picture's rows, the one that takes the most packed bytes.
std::vector<std::uint8_t> hardest_row(const triplane::samples::SampleCanvas& canvas) {
    std::vector<std::uint8_t> hardest;
    std::size_t hardest_length = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        std::vector<std::uint8_t> row = triplane::samples::decoded_row(canvas, y);
        std::vector<std::uint8_t> packed(encoded_size_limit(row.size()));
        const std::size_t length =
            encode_row(row.data(), static_cast<std::uint16_t>(row.size()), packed.data());
        // The strict comparison keeps the first of several equally long rows. A canvas without
        // rows leaves the result empty.
        if (length > hardest_length) {
            hardest_length = length;
            hardest = std::move(row);
        }
    }
    return hardest;
}

// Shared body of the encoding benchmarks. Throughput counts the unpacked input, and the packed
// size is reported beside it as a counter. The row's size has to fit 16 bits, since count is cut
// to that.
void encode_row_of(benchmark::State& state, const std::vector<std::uint8_t>& row) {
    const auto count = static_cast<std::uint16_t>(row.size());
    std::vector<std::uint8_t> packed(encoded_size_limit(count));
    std::uint16_t length = 0;
    for (auto _ : state) {
        length = encode_row(row.data(), count, packed.data());
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * count);
    state.counters["packed_bytes"] = length;
}

void encode_test_card_row(benchmark::State& state) {
    // The search for the row runs once, while the argument is built, and so stays outside the
    // timing.
    encode_row_of(state, hardest_row(triplane::samples::make_test_card()));
}
BENCHMARK(encode_test_card_row);

void encode_5280_pixel_row(benchmark::State& state) {
    encode_row_of(state, hardest_row(triplane::bench::wide_canvas()));
}
BENCHMARK(encode_5280_pixel_row);

void draw_row_on_display(benchmark::State& state) {
    // The argument is a flag: 0 picks colour, 1 monochrome.
    const auto kind = state.range(0) == 0 ? display_kind::colour : display_kind::monochrome;
    init_row_image();
    setup_row_display(kind, 640);
    // 240 bytes are three planes of 80 bytes, 640 pixels at one bit each.
    const std::vector<std::uint8_t> row = mixed_row(240);
    // draw_row is given only a number, so the pixels are put in the shared decode_buffer first.
    std::copy(row.begin(), row.end(), decode_buffer);
    for (auto _ : state) {
        draw_row(0);
        benchmark::DoNotOptimize(row_image);
    }
}
BENCHMARK(draw_row_on_display)->Arg(0)->Arg(1)->ArgNames({"monochrome"});

}  // namespace
