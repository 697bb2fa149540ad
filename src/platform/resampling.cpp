#include "platform/resampling.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/linear_light.hpp"

namespace triplane::platform {

namespace {

constexpr std::size_t bytes_per_pixel = 3;

struct Contribution {
    int source;    // the source pixel
    float weight;  // the share of the target pixel it covers
};

// For each target pixel along one axis, the source pixels it takes and their weights, which
// sum to one.
struct AxisMap {
    std::vector<std::size_t> first;  // index into `contributions`, one more than the target length
    std::vector<Contribution> contributions;
};

// The source pixel under the centre of target pixel t.
int nearest_source(int t, int source_length, int target_length) {
    const std::int64_t centre = (2 * std::int64_t{t} + 1) * source_length;
    return static_cast<int>(centre / (2 * std::int64_t{target_length}));
}

AxisMap map_axis(int source_length, int target_length) {
    AxisMap map;
    map.first.reserve(static_cast<std::size_t>(target_length) + 1);
    for (int t = 0; t < target_length; ++t) {
        map.first.push_back(map.contributions.size());
        if (target_length >= source_length) {
            map.contributions.push_back({nearest_source(t, source_length, target_length), 1.0F});
            continue;
        }
        // Target pixel t covers [t*S, (t+1)*S) and source pixel s covers [s*T, (s+1)*T), both in
        // units of 1/T of a source pixel: exact in integers.
        const std::int64_t begin = std::int64_t{t} * source_length;
        const std::int64_t end = begin + source_length;
        for (std::int64_t s = begin / target_length; s * target_length < end; ++s) {
            const std::int64_t covered = std::min(end, (s + 1) * target_length) -
                                         std::max(begin, s * target_length);
            map.contributions.push_back(
                {static_cast<int>(s),
                 static_cast<float>(static_cast<double>(covered) / source_length)});
        }
    }
    map.first.push_back(map.contributions.size());
    return map;
}

// Linear light of each byte value, and the linear light halfway (in sRGB) between each byte
// value and the next: a linear value maps back to the byte whose interval holds it, which is
// the nearest byte in sRGB and gives every byte value back exactly.
struct LightTables {
    // Fine enough that no bucket of linear light holds two bounds (the closest two, at the dark
    // end, are 1 / (255 * 12.92) apart), so a bucket and one comparison find the byte.
    static constexpr int buckets = 4096;
    std::array<float, 256> linear{};
    std::array<float, 255> upper_bounds{};
    std::array<std::uint8_t, buckets> bucket_start{};  // the byte at each bucket's lower end
};

const LightTables& light_tables() {
    static const LightTables tables = [] {
        LightTables t;
        t.linear = linear_light_of_bytes();
        for (std::size_t i = 0; i < t.upper_bounds.size(); ++i) {
            t.upper_bounds[i] =
                static_cast<float>(srgb_to_linear((static_cast<double>(i) + 0.5) / 255.0));
        }
        for (std::size_t b = 0; b < t.bucket_start.size(); ++b) {
            const float start = static_cast<float>(b) / LightTables::buckets;
            t.bucket_start[b] = static_cast<std::uint8_t>(
                std::upper_bound(t.upper_bounds.begin(), t.upper_bounds.end(), start) -
                t.upper_bounds.begin());
        }
        return t;
    }();
    return tables;
}

std::uint8_t to_srgb(const LightTables& tables, float linear) {
    const int bucket = std::clamp(static_cast<int>(linear * LightTables::buckets), 0,
                                  LightTables::buckets - 1);
    const std::uint8_t value = tables.bucket_start[static_cast<std::size_t>(bucket)];
    return value < tables.upper_bounds.size() && linear >= tables.upper_bounds[value]
               ? static_cast<std::uint8_t>(value + 1)
               : value;
}

// Neither axis shrinks: every target pixel is a copy of one source pixel.
std::vector<std::uint8_t> repeat_pixels(std::span<const std::uint8_t> source,
                                        PixelSize source_size, PixelSize target) {
    std::vector<std::size_t> columns(static_cast<std::size_t>(target.width));
    for (int x = 0; x < target.width; ++x) {
        columns[static_cast<std::size_t>(x)] =
            bytes_per_pixel * static_cast<std::size_t>(nearest_source(x, source_size.width, target.width));
    }
    const std::size_t row_bytes = bytes_per_pixel * static_cast<std::size_t>(target.width);
    std::vector<std::uint8_t> scaled(row_bytes * static_cast<std::size_t>(target.height));
    std::uint8_t* out = scaled.data();
    for (int y = 0; y < target.height; ++y) {
        const std::uint8_t* row =
            source.data() + bytes_per_pixel * static_cast<std::size_t>(source_size.width) *
                                static_cast<std::size_t>(nearest_source(y, source_size.height,
                                                                        target.height));
        for (const std::size_t column : columns) {
            out = std::copy_n(row + column, bytes_per_pixel, out);
        }
    }
    return scaled;
}

}  // namespace

std::vector<std::uint8_t> resample_rgb(std::span<const std::uint8_t> source, PixelSize source_size,
                                       PixelSize target) {
    if (source_size.width <= 0 || source_size.height <= 0 || target.width <= 0 ||
        target.height <= 0 ||
        source.size() / bytes_per_pixel / static_cast<std::size_t>(source_size.width) <
            static_cast<std::size_t>(source_size.height)) {
        return {};
    }
    if (!reduces(source_size, target)) {
        return repeat_pixels(source, source_size, target);
    }
    const AxisMap columns = map_axis(source_size.width, target.width);
    const AxisMap rows = map_axis(source_size.height, target.height);
    const LightTables& tables = light_tables();
    const std::size_t source_row_bytes =
        bytes_per_pixel * static_cast<std::size_t>(source_size.width);
    const std::size_t target_row_values = bytes_per_pixel * static_cast<std::size_t>(target.width);

    // Across first, in linear light: one row of target width per source row.
    std::vector<float> across(static_cast<std::size_t>(source_size.height) * target_row_values);
    for (std::size_t y = 0; y < static_cast<std::size_t>(source_size.height); ++y) {
        const std::uint8_t* row = source.data() + y * source_row_bytes;
        float* out = across.data() + y * target_row_values;
        for (std::size_t x = 0; x < static_cast<std::size_t>(target.width); ++x) {
            std::array<float, bytes_per_pixel> sum{};
            for (std::size_t i = columns.first[x]; i < columns.first[x + 1]; ++i) {
                const Contribution& c = columns.contributions[i];
                const std::uint8_t* pixel = row + bytes_per_pixel * static_cast<std::size_t>(c.source);
                for (std::size_t k = 0; k < bytes_per_pixel; ++k) {
                    sum[k] += c.weight * tables.linear[pixel[k]];
                }
            }
            out = std::copy(sum.begin(), sum.end(), out);
        }
    }

    // Then down, back to sRGB.
    std::vector<std::uint8_t> scaled(target_row_values * static_cast<std::size_t>(target.height));
    std::uint8_t* out = scaled.data();
    for (std::size_t y = 0; y < static_cast<std::size_t>(target.height); ++y) {
        for (std::size_t value = 0; value < target_row_values; ++value) {
            float sum = 0.0F;
            for (std::size_t i = rows.first[y]; i < rows.first[y + 1]; ++i) {
                const Contribution& c = rows.contributions[i];
                sum += c.weight * across[static_cast<std::size_t>(c.source) * target_row_values + value];
            }
            *out++ = to_srgb(tables, sum);
        }
    }
    return scaled;
}

}  // namespace triplane::platform
