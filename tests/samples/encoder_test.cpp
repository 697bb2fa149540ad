// The row encoder against the row decoder: every row comes back exactly, in whole runs that
// end at the count, within the promised size; and against a search of every coding: no coding
// of the row is shorter.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "image/image_format.hpp"
#include "image/row_decoder.hpp"
#include "image/row_encoder.hpp"
#include "image/run_byte.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A named row for the round-trip test. The row is held as a function, so its bytes are built when
// the test calls it and not when the table is set up.
struct EncoderCase {
    std::string name;
    std::function<Bytes()> row;
};

// Test names say what the row is; the bytes would be unreadable.
void PrintTo(const EncoderCase& encoder_case, std::ostream* out) { *out << encoder_case.name; }

// The parentheses matter: braces would make a list of two bytes instead of count copies of the
// value.
Bytes filled(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

// With an odd count the row both starts and ends with the first value.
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

// The standard fixes the sequence mt19937 produces for a seed, so a failing row can be built again
// from its count and seed.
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
    // Four of the six entries are fill bytes, so about two runs in three can be coded as fills.
    const std::uint8_t values[] = {0x00, 0xFF, 0x00, 0xFF, 0x5A, 0x81};
    Bytes row;
    while (row.size() < count) {
        const std::uint8_t value = values[generator() % 6];
        // Lengths of 1 to 130 go past twice the longest run: 130 bytes of one value need three
        // runs, 64 + 64 + 2.
        const std::size_t length = 1 + generator() % 130;
        // The last run is cut to what is left, so the row has exactly count bytes.
        row.insert(row.end(), std::min(length, count - row.size()), value);
    }
    return row;
}

// Walks the packed runs: they must cover exactly `count` bytes and use exactly `length` bytes.
::testing::AssertionResult whole_runs(const Bytes& packed, std::size_t length, std::size_t count) {
    std::size_t read = 0;
    std::size_t covered = 0;
    while (covered < count) {
        // Checked before each run byte is read, since what follows the reported length is guard
        // bytes that would otherwise be taken for runs.
        if (read >= length) {
            return ::testing::AssertionFailure() << "runs end after " << covered << " of "
                                                 << count << " bytes";
        }
        const std::uint8_t run_byte = packed[read++];
        const std::size_t n = run_length_of(run_byte);
        // Beyond the run byte itself, a literal takes n packed bytes and a repeat one, while a
        // fill takes none.
        switch (run_kind_of(run_byte)) {
            case run_kind::literal_run: read += n; break;
            case run_kind::repeat_run: read += 1; break;
            case run_kind::fill_zeros:
            case run_kind::fill_ones: break;
        }
        covered += n;
    }
    // The decoder accepts a last run that passes the count, so decoding alone would not reveal
    // one; the encoder has to end exactly there.
    if (covered != count) {
        return ::testing::AssertionFailure() << "the last run overshoots the count: " << covered
                                             << " bytes for " << count;
    }
    // Catches unused bytes at the end as well as a last literal or repeat whose data lies past the
    // reported length. An empty row skips the loop and must have length 0.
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
    // A row longer than 16 bits can count would wrap in the cast, and the test would quietly cover
    // just part of it.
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
    // Must hold before decoding, because the decoder is given no packed length and would follow
    // broken runs past the end.
    ASSERT_TRUE(whole_runs(packed, length, count));

    // Room for the 63 bytes a last run may write past the count. The resize below drops them
    // before the comparison.
    Bytes decoded(std::size_t{count} + 63, 0xEE);
    decode_row(packed.data(), decoded.data(), count);
    decoded.resize(count);
    EXPECT_EQ(decoded, row);
}

// Lengths of 63, 64 and 65 surround the longest run of 64, where a run has to split. The
// 24570-byte rows are three planes of 8190 bytes, a width of 65520 pixels.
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
    {"Random1", [] { return random_bytes(1, 1); }},
    {"Random64", [] { return random_bytes(64, 64); }},
    {"Random65", [] { return random_bytes(65, 65); }},
    {"Random129", [] { return random_bytes(129, 129); }},
    // Width 5280, the widest a sound record always holds.
    {"Random1980", [] { return random_bytes(1980, 1980); }},
    {"RandomRuns1980", [] { return random_runs(1980, 5); }},
    {"AlternatingFill1980", [] { return alternating(1980, 0x00, 0xFF); }},
    {"AlternatingFillAndOther1980", [] { return alternating(1980, 0xFF, 0x42); }},
    {"AllZeros24570", [] { return filled(24570, 0x00); }},
    {"Random24570", [] { return random_bytes(24570, 24570); }},
    {"RandomRuns24570", [] { return random_runs(24570, 11); }},
};

INSTANTIATE_TEST_SUITE_P(Rows, EncoderRoundTrip, ::testing::ValuesIn(encoder_cases),
                         [](const auto& info) { return info.param.name; });

// Gives just the packed size, for comparison with the search. The row must be within the encoder's
// count limit, as the count is cast to 16 bits.
std::size_t encoded_length(const Bytes& row) {
    Bytes packed(encoded_size_limit(row.size()));
    return encode_row(row.data(), static_cast<std::uint16_t>(row.size()), packed.data());
}

// The fewest packed bytes of any coding of row[from..]: every first run of every kind and
// length, then the best coding of the rest, remembered in `fewest` by position.
std::size_t search_fewest(const Bytes& row, std::size_t from, std::vector<std::size_t>& fewest) {
    if (from == row.size()) {
        return 0;
    }
    // Zero can stand for "not yet searched", because coding at least one byte never costs less
    // than one. Without the remembered results the search would grow exponentially with the row's
    // length.
    if (fewest[from] != 0) {
        return fewest[from];
    }
    const std::uint8_t first = row[from];
    const bool fill_value = first == 0x00 || first == 0xFF;
    bool equal = true;
    std::size_t best = SIZE_MAX;
    // Tries each first run length up to 64 or the end of the row. The literal is possible at every
    // length, so best is replaced on the first pass.
    for (std::size_t n = 1; n <= std::min<std::size_t>(64, row.size() - from); ++n) {
        // Once one byte differs this stays false, which rules out repeats and fills for all longer
        // lengths.
        equal = equal && row[from + n - 1] == first;
        const std::size_t rest = search_fewest(row, from + n, fewest);
        // Costs include the run byte: a literal of n takes n + 1, a repeat 2 and a fill 1,
        // whatever the length of the last two.
        best = std::min(best, n + 1 + rest);  // literal
        if (equal) {
            best = std::min(best, 2 + rest);  // repeat
        }
        if (equal && fill_value) {
            best = std::min(best, 1 + rest);  // fill
        }
    }
    return fewest[from] = best;
}

std::size_t search_fewest(const Bytes& row) {
    // The table is indexed by position in one particular row, so each search needs a fresh one.
    std::vector<std::size_t> fewest(row.size(), 0);
    return search_fewest(row, 0, fewest);
}

// Bytes from a few values, two of them the fill bytes, so that every run kind has its chances.
Bytes few_valued(std::size_t count, std::mt19937& generator) {
    // Taking the generator by reference lets successive calls continue its sequence and yield
    // different rows.
    const std::uint8_t values[] = {0x00, 0xFF, 0x42, 0x17};
    Bytes row(count);
    for (auto& byte : row) {
        byte = values[generator() % 4];
    }
    return row;
}

// Runs of those values and noisy stretches of any bytes, many of the runs short and many of
// the stretches near 64 long, so that how literals split around short runs matters.
Bytes runs_and_noise(std::size_t count, std::mt19937& generator) {
    Bytes row;
    while (row.size() < count) {
        // Fixed before anything is appended, so the bound of the noise loop below does not shrink
        // while the row grows.
        const std::size_t left = count - row.size();
        if (generator() % 2 == 0) {
            // Half of the runs are 1 to 3 bytes, where it is a close call whether to leave a
            // literal for them; the others are 1 to 70, some past the longest run.
            const std::size_t length = generator() % 2 == 0 ? 1 + generator() % 3 : 1 + generator() % 70;
            row.insert(row.end(), std::min(length, left), few_valued(1, generator)[0]);
        } else {
            // Half of the stretches are 62 to 66 bytes, around the literal limit of 64, and the
            // others 1 to 140, which may need three literals.
            const std::size_t length = generator() % 2 == 0 ? 62 + generator() % 5 : 1 + generator() % 140;
            for (std::size_t i = 0; i < std::min(length, left); ++i) {
                row.push_back(static_cast<std::uint8_t>(generator()));
            }
        }
    }
    return row;
}

TEST(EncoderOptimum, NoCodingOfAShortRowIsShorter) {
    std::mt19937 generator(2024);
    for (int i = 0; i < 6000; ++i) {
        // Lengths are 0 to 12, so empty rows occur too; both sides give 0 for them.
        const Bytes row = few_valued(generator() % 13, generator);
        ASSERT_EQ(encoded_length(row), search_fewest(row)) << ::testing::PrintToString(row);
    }
}

TEST(EncoderOptimum, NoCodingOfALongerRowIsShorter) {
    std::mt19937 generator(64);
    for (int i = 0; i < 3000; ++i) {
        // Rows of 40 to 339 bytes, long enough for several full-length runs yet short enough to
        // search exhaustively. Every fourth one uses just the four values.
        const std::size_t count = 40 + generator() % 300;
        const Bytes row = i % 4 == 0 ? few_valued(count, generator) : runs_and_noise(count, generator);
        ASSERT_EQ(encoded_length(row), search_fewest(row)) << ::testing::PrintToString(row);
    }
}

// Bytes where only literals help: no fill byte and no two neighbours equal.
Bytes noisy(std::size_t count) {
    Bytes row(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Values stay within 1 to 254, which leaves out both fill bytes, and each step changes the
        // value by 7 or wraps it round, so neighbours differ.
        row[i] = static_cast<std::uint8_t>(1 + (i * 7) % 254);
    }
    return row;
}

TEST(EncoderOptimum, RunsSplitAtTheirLongestLength) {
    struct Case {
        const char* name;
        Bytes row;
        std::size_t fewest;
    };
    // 65 noisy bytes need literals of 64 and 1, 65 + 2 = 67. A lone zero inside a short literal
    // costs one byte there, 5 + 1 = 6, against 3 + 1 + 3 = 7 when split out. Between two full
    // literals the split wins: 65 + 1 + 65 = 131, whereas 129 bytes as literals need three run
    // bytes, 132.
    const Case cases[] = {
        {"64 zeros: one fill", filled(64, 0x00), 1},
        {"65 zeros: two fills", filled(65, 0x00), 2},
        {"129 0xFF: three fills", filled(129, 0xFF), 3},
        {"64 equal: one repeat", filled(64, 0x42), 2},
        {"65 equal: two repeats", filled(65, 0x42), 4},
        {"64 noisy: one literal", noisy(64), 65},
        {"65 noisy: two literals", noisy(65), 67},
        {"128 noisy: two literals", noisy(128), 130},
        {"a lone zero inside a literal", concatenated({noisy(2), filled(1, 0x00), noisy(2)}), 6},
        {"a lone zero between two whole literals",
         concatenated({noisy(64), filled(1, 0x00), noisy(64)}), 131},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encoded_length(c.row), c.fewest) << c.name;
    }
}

TEST(EncoderOptimum, TheWidestSoundRowFitsItsRecord) {
    // Width 5280 has a stride of 660 bytes, so the count is 1980.
    const auto count = decode_count(plane_stride(5280));
    EXPECT_LE(record_length_size + encoded_size_limit(count), 2050u);
    // The limit above covers any row; these are rows that hardly compress. The noisy one needs 31
    // literals, 1980 + 31 = 2011 bytes.
    for (const Bytes& row : {noisy(count), random_bytes(count, 5280), alternating(count, 0x00, 0x42)}) {
        EXPECT_LE(record_length_size + encoded_length(row), 2050u);
    }
}

TEST(EncoderLimits, TheLargestCountAFileCanGiveComesBack) {
    const Bytes row = random_bytes(max_decode_count, 24570);
    Bytes packed(encoded_size_limit(row.size()));
    const std::uint16_t size = encode_row(row.data(), max_decode_count, packed.data());
    EXPECT_LE(size, encoded_size_limit(row.size()));
    // The decoder may write past the count, so the buffer allows for the largest overrun, and the
    // comparison covers just the row itself.
    Bytes decoded(row.size() + max_decode_overrun);
    decode_row(packed.data(), decoded.data(), max_decode_count);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), decoded.begin()));
}

TEST(EncoderLimitsDeathTest, ACountBeyondAnyFilesStopsInsteadOfOverrunningItsTables) {
    // Beyond the range the encoder's tables overflow and its 16-bit length wraps.
    const std::uint16_t count = max_decode_count + 1;
    const Bytes row(count, 0x42);
    Bytes packed(encoded_size_limit(count));
    // Demands an abort in particular: a child process that died of a memory fault, or returned
    // normally, would fail the test.
    EXPECT_EXIT(encode_row(row.data(), count, packed.data()), ::testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
