// Cost of reducing the whole colour screen to the sizes a small window or terminal shows it at:
// the window does it once a refresh at most while rows arrive, so it must stay well under a frame.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/resampling.hpp"

namespace {

void reduce_screen(benchmark::State& state) {
    const triplane::platform::PixelSize screen{640, 350};
    const triplane::platform::PixelSize target{static_cast<int>(state.range(0)),
                                               static_cast<int>(state.range(1))};
    std::mt19937 random{7};
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(screen.width) * screen.height * 3);
    for (std::uint8_t& value : rgb) {
        value = static_cast<std::uint8_t>(random() % 4 * 85);  // the palette's channel values
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(triplane::platform::resample_rgb(rgb, screen, target));
    }
}
BENCHMARK(reduce_screen)->Args({500, 375})->Args({396, 297})->Args({320, 240})
    ->Unit(benchmark::kMillisecond);

}  // namespace
