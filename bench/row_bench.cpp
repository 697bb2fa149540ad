// Cost of one row: decoding its packed bytes, coding it back, and building its row image.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "display/row_display.hpp"
#include "image/image_format.hpp"
#include "image/row_decoder.hpp"
#include "image/row_encoder.hpp"
#include "viewer/buffers.hpp"

namespace {

// A 640-pixel row of mixed content: long fills, short repeats and noisy stretches.
std::vector<std::uint8_t> mixed_row(std::uint16_t count) {
    std::mt19937 random{42};
    std::vector<std::uint8_t> row(count);
    for (std::size_t i = 0; i < row.size(); ++i) {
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
    encode_row(row.data(), count, packed.data());
    for (auto _ : state) {
        decode_row(packed.data(), decode_buffer, count);
        benchmark::DoNotOptimize(decode_buffer);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}
BENCHMARK(decode_640_pixel_row);

void encode_640_pixel_row(benchmark::State& state) {
    const std::uint16_t count = decode_count(plane_stride(640));
    const std::vector<std::uint8_t> row = mixed_row(count);
    std::vector<std::uint8_t> packed(encoded_size_limit(count));
    for (auto _ : state) {
        benchmark::DoNotOptimize(encode_row(row.data(), count, packed.data()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}
BENCHMARK(encode_640_pixel_row);

void draw_row_on_display(benchmark::State& state) {
    const auto kind = state.range(0) == 0 ? display_kind::colour : display_kind::monochrome;
    init_row_image();
    setup_row_display(kind, 640);
    const std::vector<std::uint8_t> row = mixed_row(240);
    std::copy(row.begin(), row.end(), decode_buffer);
    for (auto _ : state) {
        draw_row(0);
        benchmark::DoNotOptimize(row_image);
    }
}
BENCHMARK(draw_row_on_display)->Arg(0)->Arg(1)->ArgNames({"monochrome"});

}  // namespace
