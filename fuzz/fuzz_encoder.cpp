// encode_row over its whole range: the first two bytes pick the count (0 to max_decode_count),
// the rest, repeated to the count's length, are the row. The coding must decode back exactly,
// its last run ending at the count, within encoded_size_limit and writing nothing past its
// length; the same row must give the same bytes again; and a short row must be coded in no more
// bytes than the fewest an exhaustive search of every coding finds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.hpp"
#include "image/image_format.hpp"
#include "image/row_decoder.hpp"
#include "image/row_encoder.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t longest_searched_row = 12;
constexpr std::uint8_t untouched = 0xA5;

// The fewest packed bytes of any coding of row[from..]: every first run of every kind (a fill
// for 0x00 and 0xFF, a repeat, a literal) and every length up to 64, then the rest searched the
// same way.
std::size_t fewest_by_search(const Bytes& row, std::size_t from) {
    if (from == row.size()) {
        return 0;
    }
    const std::uint8_t first = row[from];
    std::size_t best = SIZE_MAX;
    bool equal = true;
    for (std::size_t n = 1; n <= std::min(max_run_length, row.size() - from); ++n) {
        equal = equal && row[from + n - 1] == first;
        const std::size_t rest = fewest_by_search(row, from + n);
        best = std::min(best, 1 + n + rest);
        if (equal) {
            best = std::min(best, (first == 0x00 || first == 0xFF ? 1 : 2) + rest);
        }
    }
    return best;
}

Bytes row_of(const std::uint8_t* data, std::size_t size, std::size_t count) {
    Bytes row(count, 0x00);
    if (size > 0) {
        for (std::size_t i = 0; i < count; ++i) {
            row[i] = data[i % size];
        }
    }
    return row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t count = (data[0] | (data[1] << 8)) % (max_decode_count + 1);
    const Bytes row = row_of(data + 2, size - 2, count);

    // Exactly the room the interface asks for, so a write beyond it is caught.
    Bytes room(encoded_size_limit(count), untouched);
    const std::size_t coded = encode_row(row.data(), static_cast<std::uint16_t>(count), room.data());
    FUZZ_CHECK(coded <= room.size());
    FUZZ_CHECK(std::all_of(room.begin() + static_cast<std::ptrdiff_t>(coded), room.end(),
                           [](std::uint8_t byte) { return byte == untouched; }));

    // Only the coded bytes are given to the decoder, so reading past them is caught.
    const Bytes packed(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(coded));
    // Over two fillings, so that a run past the count shows whatever it writes.
    for (const std::uint8_t filling : {untouched, std::uint8_t{0x5A}}) {
        Bytes decoded(count + max_decode_overrun, filling);
        decode_row(packed.data(), decoded.data(), static_cast<std::uint16_t>(count));
        FUZZ_CHECK(std::equal(row.begin(), row.end(), decoded.begin()));
        FUZZ_CHECK(std::all_of(decoded.begin() + static_cast<std::ptrdiff_t>(count), decoded.end(),
                               [=](std::uint8_t byte) { return byte == filling; }));
    }

    Bytes again(room.size(), untouched);
    FUZZ_CHECK(encode_row(row.data(), static_cast<std::uint16_t>(count), again.data()) == coded);
    FUZZ_CHECK(std::equal(packed.begin(), packed.end(), again.begin()));

    if (count <= longest_searched_row) {
        FUZZ_CHECK(coded == fewest_by_search(row, 0));
    }
    return 0;
}
