// The row decoder and the row builders, each beside memcpy of the same output bytes: every row
// of the scene one after another, rows of fills of 64, rows of literals of 64, the row that
// reads the most packed bytes, and the rows of a 5280-pixel picture. Each iteration handles a
// whole set of rows; items are rows (or built row images), so time per item is time per row,
// and the counters hold each case's and memcpy's time per row and their ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "display/row_display.hpp"
#include "display/row_image.hpp"
#include "image/image_format.hpp"
#include "image/row_decoder.hpp"
#include "image/run_byte.hpp"
#include "packed_picture.hpp"
#include "viewer/buffers.hpp"

namespace {

using triplane::bench::PackedPicture;

// The same row `rows` times over, as a picture whose rows all code alike.
PackedPicture repeated_row(const std::vector<std::uint8_t>& packed, std::uint16_t count,
                           std::size_t rows) {
    PackedPicture picture;
    picture.count = count;
    picture.width = static_cast<std::uint16_t>(count / 3 * 8);
    std::vector<std::uint8_t> decoded(std::size_t{count} + max_decode_overrun);
    decode_row(packed.data(), decoded.data(), count);
    for (std::size_t row = 0; row < rows; ++row) {
        picture.row_offsets.push_back(picture.packed.size());
        picture.packed.insert(picture.packed.end(), packed.begin(), packed.end());
        picture.decoded.insert(picture.decoded.end(), decoded.begin(), decoded.begin() + count);
    }
    return picture;
}

constexpr std::uint16_t screen_count = 240;  // a 640-pixel row
constexpr std::size_t rows_per_set = 350;

// Fills of 64, ones and zeros in turn, up to the count.
PackedPicture fill_rows() {
    std::vector<std::uint8_t> packed;
    for (std::size_t produced = 0; produced < screen_count; produced += 64) {
        const auto kind = packed.size() % 2 == 0 ? run_kind::fill_ones : run_kind::fill_zeros;
        packed.push_back(make_run_byte(kind, 64));
    }
    return repeated_row(packed, screen_count, rows_per_set);
}

// Literals of 64 up to the count.
PackedPicture literal_rows() {
    std::vector<std::uint8_t> packed;
    for (std::size_t produced = 0; produced < screen_count; produced += 64) {
        packed.push_back(make_run_byte(run_kind::literal_run, 64));
        for (int i = 0; i < 64; ++i) {
            packed.push_back(static_cast<std::uint8_t>(produced * 3 + i * 7));
        }
    }
    return repeated_row(packed, screen_count, rows_per_set);
}

// count - 1 repeats of one byte, then a literal of 64: the most packed bytes a row can need.
PackedPicture worst_rows() {
    std::vector<std::uint8_t> packed;
    for (int i = 0; i < screen_count - 1; ++i) {
        packed.push_back(make_run_byte(run_kind::repeat_run, 1));
        packed.push_back(static_cast<std::uint8_t>(i * 5));
    }
    packed.push_back(make_run_byte(run_kind::literal_run, 64));
    for (int i = 0; i < 64; ++i) {
        packed.push_back(static_cast<std::uint8_t>(i * 3));
    }
    return repeated_row(packed, screen_count, rows_per_set);
}

const PackedPicture& picture_for(int which) {
    static const PackedPicture scene = triplane::bench::read_packed_picture(triplane::bench::scene_path());
    static const PackedPicture fills = fill_rows();
    static const PackedPicture literals = literal_rows();
    static const PackedPicture worst = worst_rows();
    static const PackedPicture wide = triplane::bench::pack_canvas(triplane::bench::wide_canvas());
    const PackedPicture* pictures[] = {&scene, &fills, &literals, &worst, &wide};
    return *pictures[which];
}

const char* const case_names[] = {"scene", "fill_64", "literal_64", "worst_case", "rows_5280"};

// Each iteration runs `work` over a set of rows and then `yardstick`, memcpy of the same bytes,
// timing both, so the two meet the machine in the same state: it is shared, and its speed changes
// from one second to the next. The iteration's time is the work's; the counters give both per
// row and their ratio.
template <typename Work, typename Yardstick>
void paired(benchmark::State& state, std::size_t rows, Work work, Yardstick yardstick) {
    using clock = std::chrono::steady_clock;
    clock::duration work_time{};
    clock::duration yardstick_time{};
    for (auto _ : state) {
        const auto start = clock::now();
        work();
        const auto middle = clock::now();
        yardstick();
        const auto end = clock::now();
        work_time += middle - start;
        yardstick_time += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    const auto items = static_cast<double>(state.iterations()) * static_cast<double>(rows);
    const auto nanoseconds = [](clock::duration time) {
        return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(time).count());
    };
    state.SetItemsProcessed(static_cast<std::int64_t>(items));
    state.counters["ns_per_row"] = nanoseconds(work_time) / items;
    state.counters["memcpy_ns_per_row"] = nanoseconds(yardstick_time) / items;
    state.counters["vs_memcpy"] = nanoseconds(work_time) / nanoseconds(yardstick_time);
}

void decode_rows(benchmark::State& state) {
    const PackedPicture& picture = picture_for(static_cast<int>(state.range(0)));
    paired(
        state, picture.rows(),
        [&] {
            for (std::size_t row = 0; row < picture.rows(); ++row) {
                decode_row(picture.packed_row(row), decode_buffer, picture.count);
                benchmark::ClobberMemory();
            }
        },
        [&] {
            for (std::size_t row = 0; row < picture.rows(); ++row) {
                std::memcpy(decode_buffer, picture.decoded_row(row), picture.count);
                benchmark::ClobberMemory();
            }
        });
    state.SetLabel(case_names[state.range(0)]);
}

BENCHMARK(decode_rows)->DenseRange(0, 4)->ArgName("case")->UseManualTime();

// Row images built from every row of the scene, as the viewer draws them on a 640-pixel screen,
// beside memcpy of a row image's 320 plane bytes from the same rows.
template <bool colour>
void build_rows(benchmark::State& state) {
    const PackedPicture& scene = picture_for(0);
    const std::uint16_t stride = plane_stride(scene.width);
    const std::uint16_t copy_length = colour_copy_length(scene.width);
    std::size_t size = row_image_planes * plane_row_size;
    // A size the compiler can't see, so this is the C library's memcpy, not an inlined copy.
    benchmark::DoNotOptimize(size);
    const std::size_t last = scene.decoded.size() - size;
    paired(
        state, scene.rows(),
        [&] {
            for (std::size_t row = 0; row < scene.rows(); ++row) {
                if constexpr (colour) {
                    build_colour_row(scene.decoded_row(row), stride, copy_length, row_image);
                } else {
                    build_monochrome_row(scene.decoded_row(row), stride, row_image);
                }
                benchmark::ClobberMemory();
            }
        },
        [&] {
            for (std::size_t row = 0; row < scene.rows(); ++row) {
                const std::size_t from = std::min(row * std::size_t{scene.count}, last);
                std::memcpy(row_image + row_image_head_size, scene.decoded.data() + from, size);
                benchmark::ClobberMemory();
            }
        });
}

BENCHMARK(build_rows<true>)->Name("build_colour_row")->UseManualTime();
BENCHMARK(build_rows<false>)->Name("build_monochrome_row")->UseManualTime();

}  // namespace
