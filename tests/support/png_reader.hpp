#pragma once
// Reads a PNG back as 8-bit RGB, with its pHYs pixel shape, for comparing screens.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace triplane::testing {

struct PngPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top down
    std::uint32_t pixels_per_unit_x = 0;  // 0 when there is no pHYs chunk
    std::uint32_t pixels_per_unit_y = 0;

    std::array<std::uint8_t, 3> at(std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = (std::size_t{y} * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

std::optional<PngPixels> read_png(const std::filesystem::path& path);

}  // namespace triplane::testing
