#include "platform/terminal/scaling.hpp"

#include <algorithm>

namespace triplane::platform::terminal {

std::vector<std::uint8_t> screen_indices(const EmulatedAdapter& screen) {
    const VideoMode& mode = screen.mode();
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(mode.width) * mode.height);
    std::size_t i = 0;
    for (int y = 0; y < mode.height; ++y) {
        for (int x = 0; x < mode.width; ++x) {
            indices[i++] = screen.colour_index(x, y);
        }
    }
    return indices;
}

namespace {

// For each target coordinate, the source coordinate under its centre.
std::vector<int> source_positions(int source_length, int target_length) {
    std::vector<int> positions(static_cast<std::size_t>(target_length));
    for (int t = 0; t < target_length; ++t) {
        const std::int64_t centre = (2 * std::int64_t{t} + 1) * source_length;
        positions[static_cast<std::size_t>(t)] =
            static_cast<int>(centre / (2 * std::int64_t{target_length}));
    }
    return positions;
}

}  // namespace

std::vector<std::uint8_t> scale_nearest(std::span<const std::uint8_t> source, PixelSize source_size,
                                        PixelSize target) {
    if (target.width <= 0 || target.height <= 0 || source_size.width <= 0 ||
        source_size.height <= 0 ||
        source.size() < static_cast<std::size_t>(source_size.width) * source_size.height) {
        return {};
    }
    const std::vector<int> columns = source_positions(source_size.width, target.width);
    const std::vector<int> rows = source_positions(source_size.height, target.height);
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(target.width) * target.height);
    auto out = scaled.begin();
    for (int y = 0; y < target.height; ++y) {
        // Consecutive target rows that show the same source row are copies of each other.
        if (y > 0 && rows[static_cast<std::size_t>(y)] == rows[static_cast<std::size_t>(y) - 1]) {
            out = std::copy_n(out - target.width, target.width, out);
            continue;
        }
        const std::uint8_t* source_row =
            source.data() + static_cast<std::size_t>(rows[static_cast<std::size_t>(y)]) *
                                source_size.width;
        for (int x = 0; x < target.width; ++x) {
            *out++ = source_row[columns[static_cast<std::size_t>(x)]];
        }
    }
    return scaled;
}

}  // namespace triplane::platform::terminal
