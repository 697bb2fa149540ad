// The row encoder against the row decoder: every row comes back exactly, in whole runs that
// end at the count, within the promised size.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "image/row_decoder.hpp"
#include "image/row_encoder.hpp"
#include "image/run_byte.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct EncoderCase {
    std::string name;
    std::function<Bytes()> row;
};

// Test names say what the row is; the bytes would be unreadable.
void PrintTo(const EncoderCase& encoder_case, std::ostream* out) { *out << encoder_case.name; }

Bytes filled(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

Bytes alternating(std::size_t count, std::uint8_t first, std::uint8_t second) {
    Bytes row(count);
    for (std::size_t i = 0; i < count; ++i) {
        row[i] = i % 2 == 0 ? first : second;
    }
    return row;
}

Bytes concatenated(std::initializer_list<Bytes> parts) {
    Bytes row;
    for (const Bytes& part : parts) {
        row.insert(row.end(), part.begin(), part.end());
    }
    return row;
}

Bytes random_bytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes row(count);
    for (auto& byte : row) {
        byte = static_cast<std::uint8_t>(generator() & 0xFF);
    }
    return row;
}

// Mostly runs of random length and value, the values biased towards the two fill bytes.
Bytes random_runs(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    const std::uint8_t values[] = {0x00, 0xFF, 0x00, 0xFF, 0x5A, 0x81};
    Bytes row;
    while (row.size() < count) {
        const std::uint8_t value = values[generator() % 6];
        const std::size_t length = 1 + generator() % 130;
        row.insert(row.end(), std::min(length, count - row.size()), value);
    }
    return row;
}

// Walks the packed runs: they must cover exactly `count` bytes and use exactly `length` bytes.
::testing::AssertionResult whole_runs(const Bytes& packed, std::size_t length, std::size_t count) {
    std::size_t read = 0;
    std::size_t covered = 0;
    while (covered < count) {
        if (read >= length) {
            return ::testing::AssertionFailure() << "runs end after " << covered << " of "
                                                 << count << " bytes";
        }
        const std::uint8_t run_byte = packed[read++];
        const std::size_t n = run_length_of(run_byte);
        switch (run_kind_of(run_byte)) {
            case run_kind::literal_run: read += n; break;
            case run_kind::repeat_run: read += 1; break;
            case run_kind::fill_zeros:
            case run_kind::fill_ones: break;
        }
        covered += n;
    }
    if (covered != count) {
        return ::testing::AssertionFailure() << "the last run overshoots the count: " << covered
                                             << " bytes for " << count;
    }
    if (read != length) {
        return ::testing::AssertionFailure() << "runs use " << read << " packed bytes, encoder "
                                             << "reported " << length;
    }
    return ::testing::AssertionSuccess();
}

class EncoderRoundTrip : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(EncoderRoundTrip, DecodesBackExactlyWithinTheSizeLimit) {
    const Bytes row = GetParam().row();
    const auto count = static_cast<std::uint16_t>(row.size());
    ASSERT_EQ(count, row.size());

    // Guard bytes past the limit show any write beyond it.
    constexpr std::uint8_t guard = 0xA5;
    constexpr std::size_t guard_size = 64;
    const std::size_t limit = encoded_size_limit(count);
    Bytes packed(limit + guard_size, guard);
    const std::uint16_t length = encode_row(row.data(), count, packed.data());

    EXPECT_LE(length, limit);
    for (std::size_t i = limit; i < packed.size(); ++i) {
        ASSERT_EQ(packed[i], guard) << "encoder wrote past its limit at " << i;
    }
    ASSERT_TRUE(whole_runs(packed, length, count));

    Bytes decoded(std::size_t{count} + 63, 0xEE);
    decode_row(packed.data(), decoded.data(), count);
    decoded.resize(count);
    EXPECT_EQ(decoded, row);
}

const EncoderCase encoder_cases[] = {
    {"Empty", [] { return Bytes{}; }},
    {"OneZero", [] { return filled(1, 0x00); }},
    {"OneFF", [] { return filled(1, 0xFF); }},
    {"OneOther", [] { return filled(1, 0x42); }},
    {"SixMixed", [] { return Bytes{0x00, 0xFF, 0x12, 0x12, 0x12, 0x00}; }},
    {"AllZeros240", [] { return filled(240, 0x00); }},
    {"AllFF240", [] { return filled(240, 0xFF); }},
    {"AllSame240", [] { return filled(240, 0x3C); }},
    {"AlternatingFill240", [] { return alternating(240, 0x00, 0xFF); }},
    {"AlternatingBits240", [] { return alternating(240, 0xAA, 0x55); }},
    {"Pairs", [] { return concatenated({filled(2, 0x11), filled(2, 0x22), filled(2, 0x00),
                                        filled(2, 0x33), filled(2, 0xFF), filled(2, 0x44)}); }},
    {"Runs63", [] { return concatenated({filled(63, 0x00), filled(63, 0xFF), filled(63, 0x77),
                                         Bytes{0x01}}); }},
    {"Runs64", [] { return concatenated({filled(64, 0x00), filled(64, 0xFF), filled(64, 0x77),
                                         Bytes{0x01}}); }},
    {"Runs65", [] { return concatenated({filled(65, 0x00), filled(65, 0xFF), filled(65, 0x77),
                                         Bytes{0x01}}); }},
    {"Literal63Then64Then65", [] { return concatenated({random_bytes(63, 1), filled(3, 0x00),
                                                        random_bytes(64, 2), filled(3, 0xFF),
                                                        random_bytes(65, 3)}); }},
    {"LoneFillBytesBetweenLiterals",
     [] { return Bytes{0x12, 0x34, 0x00, 0x56, 0x78, 0xFF, 0x9A, 0x00, 0xBC, 0xFF, 0xDE}; }},
    {"LoneFillBytesAtTheEnds", [] { return Bytes{0xFF, 0x12, 0x34, 0x00}; }},
    {"Random240", [] { return random_bytes(240, 240); }},
    {"RandomRuns240", [] { return random_runs(240, 7); }},
    {"AllZeros24570", [] { return filled(24570, 0x00); }},
    {"Random24570", [] { return random_bytes(24570, 24570); }},
    {"RandomRuns24570", [] { return random_runs(24570, 11); }},
};

INSTANTIATE_TEST_SUITE_P(Rows, EncoderRoundTrip, ::testing::ValuesIn(encoder_cases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
