#include "platform/terminal/scaling.hpp"

#include <algorithm>
#include <array>

namespace triplane::platform::terminal {

std::vector<std::uint8_t> screen_indices(const EmulatedAdapter& screen) {
    const VideoMode& mode = screen.mode();
    const auto width = static_cast<std::size_t>(mode.width);
    std::vector<std::uint8_t> indices(width * static_cast<std::size_t>(mode.height));
    for (int y = 0; y < mode.height; ++y) {
        screen.copy_index_row(y, indices.data() + static_cast<std::size_t>(y) * width);
    }
    return indices;
}

namespace {

bool valid_sizes(std::span<const std::uint8_t> source, PixelSize source_size, PixelSize target) {
    return target.width > 0 && target.height > 0 && source_size.width > 0 &&
           source_size.height > 0 &&
           source.size() >= static_cast<std::size_t>(source_size.width) * source_size.height;
}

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

// The source pixels each target pixel stands for, [first, last) along one axis.
struct Span {
    int first;
    int last;
};

// Where the axis grows or keeps its length, the one source pixel under the target pixel's
// centre. Where it shrinks, the source pixels whose centres lie in the target pixel: source s
// belongs to target t when t <= (s + 1/2) * target / source < t + 1, so every source pixel
// belongs to exactly one target pixel and, with more source than target pixels, each target
// pixel gets at least one.
std::vector<Span> covered_spans(int source_length, int target_length) {
    std::vector<Span> spans(static_cast<std::size_t>(target_length));
    if (target_length >= source_length) {
        const std::vector<int> positions = source_positions(source_length, target_length);
        for (std::size_t t = 0; t < spans.size(); ++t) {
            spans[t] = {positions[t], positions[t] + 1};
        }
        return spans;
    }
    // The first source pixel of target t: ceil(t * source / target - 1/2).
    const auto first = [&](int t) {
        const std::int64_t twice_target = 2 * std::int64_t{target_length};
        return static_cast<int>((2 * std::int64_t{t} * source_length + target_length - 1) /
                                twice_target);
    };
    for (int t = 0; t < target_length; ++t) {
        spans[static_cast<std::size_t>(t)] = {first(t), first(t + 1)};
    }
    return spans;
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

std::vector<std::uint8_t> scale_by_majority(std::span<const std::uint8_t> source,
                                            PixelSize source_size, PixelSize target) {
    if (!valid_sizes(source, source_size, target)) {
        return {};
    }
    if (target.width >= source_size.width && target.height >= source_size.height) {
        return scale_nearest(source, source_size, target);  // the same, with rows copied
    }
    const std::vector<Span> columns = covered_spans(source_size.width, target.width);
    const std::vector<Span> rows = covered_spans(source_size.height, target.height);
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(target.width) * target.height);
    std::array<int, 256> counts{};  // all zero again after each target pixel
    auto out = scaled.begin();
    for (const Span& row_span : rows) {
        for (const Span& column_span : columns) {
            const auto each_covered = [&](auto&& visit) {
                for (int y = row_span.first; y < row_span.last; ++y) {
                    const std::uint8_t* source_row =
                        source.data() + static_cast<std::size_t>(y) * source_size.width;
                    for (int x = column_span.first; x < column_span.last; ++x) {
                        visit(source_row[x]);
                    }
                }
            };
            each_covered([&](std::uint8_t index) { ++counts[index]; });
            std::uint8_t best = 0;
            each_covered([&](std::uint8_t index) {
                if (counts[index] > counts[best] || (counts[index] == counts[best] && index > best)) {
                    best = index;
                }
            });
            each_covered([&](std::uint8_t index) { counts[index] = 0; });
            *out++ = best;
        }
    }
    return scaled;
}

}  // namespace triplane::platform::terminal
