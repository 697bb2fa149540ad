// The walk of a record's runs: what they need against what the record holds, without reading
// past it.

#include <gtest/gtest.h>

#include <vector>

#include "image/run_byte.hpp"
#include "image/run_walk.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t run(run_kind kind, int length) {
    return make_run_byte(kind, static_cast<std::uint16_t>(length));
}

struct WalkCase {
    const char* name;
    Bytes record;
    std::uint16_t count;
    // Least record size that could make `count` bytes, including the run byte that would have to
    // follow: RunsEndBeforeCount holds one run making 2 of 6, so it needs 2.
    std::size_t needed;
    // Bytes made by runs lying wholly in the record, not trimmed to `count`: a fill of 64 gives 64
    // for a count of 6, while a literal of 8 with two values present adds nothing.
    std::size_t decoded_within;
    bool exceeds;
    // Record bytes behind the last one needed: 0 when the record is too short, the whole record
    // when `count` is 0.
    std::size_t left_over;
};

class RunWalkTable : public ::testing::TestWithParam<WalkCase> {};

TEST_P(RunWalkTable, NeedsAndHolds) {
    const WalkCase& c = GetParam();
    // A copy of exactly the record's size, so a read past it is caught by the sanitizers.
    const std::vector<std::uint8_t> record(c.record.begin(), c.record.end());
    // EmptyRecord passes a size of 0, for which data() may be null, so the walk has to check the
    // size before it reads a run byte.
    const RunWalk walk = walk_runs(record.data(), record.size(), c.count);
    EXPECT_EQ(walk.packed_needed, c.needed);
    EXPECT_EQ(walk.decoded_within, c.decoded_within);
    EXPECT_EQ(runs_exceed_record(walk, record.size()), c.exceeds);
    EXPECT_EQ(bytes_left_over(walk, record.size()), c.left_over);
}

INSTANTIATE_TEST_SUITE_P(
    Records, RunWalkTable,
    ::testing::Values(
        WalkCase{"FillsExactly", {run(run_kind::fill_ones, 4), run(run_kind::repeat_run, 2), 0x5A},
                 6, 3, 6, false, 0},
        WalkCase{"LiteralWithinRecord", {run(run_kind::literal_run, 3), 1, 2, 3}, 3, 4, 3, false, 0},
        WalkCase{"BytesLeftOver", {run(run_kind::fill_zeros, 6), 0x11, 0x22}, 6, 1, 6, false, 2},
        WalkCase{"LastRunReachesPastCount", {run(run_kind::fill_zeros, 64)}, 6, 1, 64, false, 0},
        WalkCase{"RunsEndBeforeCount", {run(run_kind::fill_zeros, 2)}, 6, 2, 2, true, 0},
        WalkCase{"LiteralCutByRecordEnd", {run(run_kind::literal_run, 8), 1, 2}, 8, 9, 0, true, 0},
        WalkCase{"RepeatValueMissing", {run(run_kind::fill_ones, 1), run(run_kind::repeat_run, 5)},
                 6, 3, 1, true, 0},
        WalkCase{"EmptyRecord", {}, 6, 1, 0, true, 0},
        WalkCase{"NoCountNeedsNothing", {0x42, 0x43}, 0, 0, 0, false, 2}),
    [](const auto& info) { return std::string{info.param.name}; });

}  // namespace
