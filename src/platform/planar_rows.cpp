#include "platform/planar_rows.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace triplane::platform {

namespace {

// For each plane byte, its eight bits spread one to an output bit 0 (of a byte, or of a nibble),
// leftmost pixel first in memory. Another plane's bits go k places higher by a shift of the whole
// word, which never carries into the next byte or nibble, so the words' byte order doesn't matter.
template <typename Word, std::size_t pixels_per_byte>
constexpr std::array<Word, 256> spread_table() {
    std::array<Word, 256> table{};
    for (std::size_t value = 0; value < 256; ++value) {
        std::array<std::uint8_t, sizeof(Word)> bytes{};
        for (std::size_t pixel = 0; pixel < 8; ++pixel) {
            const unsigned bit = (value >> (7 - pixel)) & 1U;
            const std::size_t byte = pixel / pixels_per_byte;
            // Two pixels a byte: the left one in the high nibble.
            const unsigned place = pixels_per_byte == 2 && pixel % 2 == 0 ? 4 : 0;
            bytes[byte] = static_cast<std::uint8_t>(bytes[byte] | (bit << place));
        }
        table[value] = std::bit_cast<Word>(bytes);
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> nibble_spread = spread_table<std::uint32_t, 2>();
constexpr std::array<std::uint64_t, 256> byte_spread = spread_table<std::uint64_t, 1>();

template <typename Word, const std::array<Word, 256>& table, std::size_t plane_count>
void spread_planes(const std::uint8_t* const* planes, std::size_t bytes, std::uint8_t* out) {
    // Copied, as the stores to `out` could otherwise change them for all the compiler knows.
    std::array<const std::uint8_t*, plane_count> rows{};
    std::copy_n(planes, plane_count, rows.begin());
    // One term a plane, written out: the compiler would keep a loop over them.
    const auto spread_byte = [&]<std::size_t... plane>(std::size_t i,
                                                      std::index_sequence<plane...>) {
        return static_cast<Word>((static_cast<Word>(table[rows[plane][i]] << plane) | ...));
    };
    for (std::size_t i = 0; i < bytes; ++i) {
        const Word word = spread_byte(i, std::make_index_sequence<plane_count>{});
        std::memcpy(out + i * sizeof(Word), &word, sizeof(Word));
    }
}

template <typename Word, const std::array<Word, 256>& table>
void spread_planes(std::span<const std::uint8_t* const> planes, std::size_t bytes,
                   std::uint8_t* out) {
    switch (planes.size()) {
        case 1:
            return spread_planes<Word, table, 1>(planes.data(), bytes, out);
        case 2:
            return spread_planes<Word, table, 2>(planes.data(), bytes, out);
        case 3:
            return spread_planes<Word, table, 3>(planes.data(), bytes, out);
        default:
            return spread_planes<Word, table, 4>(planes.data(), bytes, out);
    }
}

}  // namespace

void planes_to_nibbles(std::span<const std::uint8_t* const> planes, std::size_t bytes,
                       std::uint8_t* out) {
    spread_planes<std::uint32_t, nibble_spread>(planes, bytes, out);
}

void planes_to_indices(std::span<const std::uint8_t* const> planes, std::size_t bytes,
                       std::uint8_t* out) {
    spread_planes<std::uint64_t, byte_spread>(planes, bytes, out);
}

PixelPairColours::PixelPairColours(std::span<const Rgb8> palette) {
    const auto colour = [&](std::size_t index) {
        return index < palette.size() ? palette[index] : Rgb8{0, 0, 0};
    };
    for (std::size_t pair = 0; pair < colours_.size(); ++pair) {
        const Rgb8 left = colour(pair >> 4);
        const Rgb8 right = colour(pair & 0x0f);
        colours_[pair] = {left.red, left.green, left.blue, right.red, right.green, right.blue};
    }
}

void PixelPairColours::to_rgb(const std::uint8_t* nibbles, std::size_t pairs,
                              std::uint8_t* rgb) const {
    for (std::size_t i = 0; i < pairs; ++i) {
        std::memcpy(rgb + i * 6, colours_[nibbles[i]].data(), 6);
    }
}

}  // namespace triplane::platform
