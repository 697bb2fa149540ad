// The terminal output's pure parts: placing and scaling, reading what the terminal sends, and
// the image encodings.

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sixel.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/terminal/input_scanner.hpp"
#include "platform/terminal/kitty_painter.hpp"
#include "platform/terminal/placement.hpp"
#include "platform/terminal/scaling.hpp"
#include "platform/terminal/size_limits.hpp"
#include "platform/terminal/sixel_painter.hpp"
#include "platform/terminal/symbol_painter.hpp"
#include "platform/terminal/terminal_probe.hpp"
#include "platform/video_modes.hpp"
#include "support/thin_lines.hpp"

namespace triplane::platform::terminal {
namespace {

// Each source pixel becomes a run of floor or ceil of the scale, in order, none dropped.
TEST(ScaleNearest, UpscalingKeepsEveryPixelInRunsOfNearlyEqualLength) {
    // Seven columns into 17 is a scale of 2.43 and three rows into eight 2.67, so no run can come
    // out even and each must be 2 or 3 long.
    const PixelSize source_size{7, 3};
    std::vector<std::uint8_t> source(21);
    for (std::size_t i = 0; i < source.size(); ++i) {
        // Each pixel's value is its own position, so value / 7 gives the source row and value % 7
        // the column: 16 is row 2, column 2.
        source[i] = static_cast<std::uint8_t>(i);
    }
    const PixelSize target{17, 8};
    const std::vector<std::uint8_t> scaled = scale_nearest(source, source_size, target);
    ASSERT_EQ(scaled.size(), 17U * 8U);
    std::map<int, int> column_runs;
    for (int x = 0; x < target.width; ++x) {
        // Only the first target row is counted. It shows source row 0, whose values 0 to 6 are
        // also the column numbers.
        column_runs[scaled[static_cast<std::size_t>(x)]]++;
    }
    // Seven distinct values mean that no source column was dropped. With runs of 2 or 3 that add
    // up to 17, three columns get 3 pixels and four get 2.
    ASSERT_EQ(column_runs.size(), 7U);
    for (const auto& [value, run] : column_runs) {
        EXPECT_TRUE(run == 2 || run == 3) << "pixel " << value << " run " << run;
    }
    // Rows follow the source rows in order; every target value is a source value of that row.
    int previous_row = 0;
    for (int y = 0; y < target.height; ++y) {
        const int row = scaled[static_cast<std::size_t>(y) * 17] / 7;
        // The row may stay or go up by one from line to line. Together with the final check that
        // it ends at 2, this rules out going back and skipping source row 1.
        EXPECT_GE(row, previous_row);
        EXPECT_LE(row - previous_row, 1);
        previous_row = row;
        for (int x = 0; x < target.width; ++x) {
            EXPECT_EQ(scaled[static_cast<std::size_t>(y) * 17 + x] / 7, row);
        }
    }
    EXPECT_EQ(previous_row, 2);
}

TEST(ScaleNearest, DownscalingPicksSourcePixelsAndRejectsBadSizes) {
    const std::vector<std::uint8_t> source{1, 2, 3, 4, 5, 6, 7, 8};
    // The sample is taken at the middle of the covered pixels. Target pixel 0 covers source pixels
    // 0 and 1, its middle is the boundary between them, and the later one is expected: value 2.
    // With a single target pixel the middle of eight is position 4, value 5.
    EXPECT_EQ(scale_nearest(source, {8, 1}, {4, 1}), (std::vector<std::uint8_t>{2, 4, 6, 8}));
    EXPECT_EQ(scale_nearest(source, {8, 1}, {1, 1}), (std::vector<std::uint8_t>{5}));
    EXPECT_TRUE(scale_nearest(source, {8, 2}, {4, 1}).empty());  // source too short
    // A target without any width gives an empty result, the same answer as for a source that is
    // too short.
    EXPECT_TRUE(scale_nearest(source, {8, 1}, {0, 1}).empty());
}

// Where an axis shrinks, the most frequent index among the pixels a target pixel covers, the
// higher one on a tie; where it grows, the nearest pixel.
TEST(ScaleByMajority, MostFrequentCoveredIndexWhereAnAxisShrinks) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> source;
        PixelSize source_size;
        PixelSize target;
        std::vector<std::uint8_t> expected;
    };
    // In the first case the pairs are (8, 15), a tie that goes to 15, then (15, 15), then (9, 8),
    // a tie that goes to 9. Where across grows and down shrinks, each column is voted on over two
    // rows and then doubled: source rows 1 2 and 1 2 become 1 1 2 2. An empty expected list means
    // the input is refused.
    const std::vector<Case> cases{
        {"halved: pairs, ties to the higher", {8, 15, 15, 15, 9, 8}, {6, 1}, {3, 1}, {15, 15, 9}},
        {"a one-pixel line in three rows", {8, 15, 8}, {1, 3}, {1, 1}, {8}},
        {"two of three", {8, 15, 15}, {1, 3}, {1, 1}, {15}},
        {"five to two: two then three", {1, 1, 3, 2, 2}, {5, 1}, {2, 1}, {1, 2}},
        {"a square of four, one each", {4, 9, 12, 3}, {2, 2}, {1, 1}, {12}},
        {"across grows, down shrinks", {1, 2, 1, 2, 3, 2, 3, 2}, {2, 4}, {4, 2},
         {1, 1, 2, 2, 3, 3, 2, 2}},
        {"same size", {5, 6, 7, 8}, {2, 2}, {2, 2}, {5, 6, 7, 8}},
        {"source too short", {1, 2, 3}, {2, 2}, {1, 1}, {}},
        {"empty target", {1, 2, 3, 4}, {2, 2}, {0, 1}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scale_by_majority(c.source, c.source_size, c.target), c.expected) << c.name;
    }
}

// On the screen's own sizes: growing is exactly the nearest pixel, and shrinking never gives a
// target pixel an index that no source pixel under it has.
TEST(ScaleByMajority, EveryIndexIsOneUnderTheTargetPixel) {
    const PixelSize screen{640, 350};
    std::vector<std::uint8_t> source(static_cast<std::size_t>(screen.width) * screen.height);
    // The seed is fixed, so every run tests the same picture. The unsigned arithmetic wraps at 32
    // bits by definition, and the index is taken from the upper half because the low bits of such
    // a generator repeat after short cycles.
    std::uint32_t noise = 12345;
    for (std::uint8_t& index : source) {
        noise = noise * 1103515245U + 12345U;
        index = static_cast<std::uint8_t>((noise >> 16) % 16);
    }
    // 133x50 and 80x30 symbol cells of 8x8, 64x24 of an 80x24 terminal, one cell.
    EXPECT_EQ(scale_by_majority(source, screen, {1064, 400}),
              scale_nearest(source, screen, {1064, 400}));
    // The first target keeps the width and shrinks only the rows, the second shrinks both axes,
    // and in the third one target pixel covers 80 by 43.75 source pixels, so the edges fall inside
    // source pixels.
    for (const PixelSize target : {PixelSize{640, 240}, PixelSize{512, 192}, PixelSize{8, 8}}) {
        const std::vector<std::uint8_t> scaled = scale_by_majority(source, screen, target);
        ASSERT_EQ(scaled.size(), static_cast<std::size_t>(target.width) * target.height);
        // Source pixel s overlaps target pixel t when s < (t + 1) * S / T and s + 1 > t * S / T.
        const auto overlaps = [](int s, int t, int source_length, int target_length) {
            // Both conditions are multiplied out so that they stay exact in integers. For 350 rows
            // into 240, target row 0 ends at 1.46: source row 1 overlaps, as 240 < 350, and source
            // row 2 does not, as 480 is not below 350.
            return std::int64_t{s} * target_length < std::int64_t{t + 1} * source_length &&
                   std::int64_t{s + 1} * target_length > std::int64_t{t} * source_length;
        };
        for (int ty = 0; ty < target.height; ++ty) {
            for (int tx = 0; tx < target.width; ++tx) {
                const std::uint8_t got = scaled[static_cast<std::size_t>(ty) * target.width + tx];
                bool under = false;
                // The search stops at the first source pixel under the target pixel that has the
                // same index; one is enough to prove that the colour was not made up.
                for (int y = 0; y < screen.height && !under; ++y) {
                    if (!overlaps(y, ty, screen.height, target.height)) {
                        continue;
                    }
                    for (int x = 0; x < screen.width && !under; ++x) {
                        under = overlaps(x, tx, screen.width, target.width) &&
                                source[static_cast<std::size_t>(y) * screen.width + x] == got;
                    }
                }
                // A fatal check, so a broken scaler reports its first wrong pixel and not up to
                // 153600 of them for the 640x240 target.
                ASSERT_TRUE(under) << target.width << "x" << target.height << " at " << tx << ","
                                   << ty;
            }
        }
    }
}

TEST(Placement, PixelsCentredInTheTextAreaWithRowsReserved) {
    // 100x30 cells of 10x20: 1000x580 usable with one row kept free.
    const Placement sixel = place_pixels({100, 30, {10, 20}}, 1, {});
    // The height is what limits the 4:3 picture: 580 * 4 / 3 is 773.3, while using all 1000 pixels
    // across would need 750 down.
    EXPECT_EQ(sixel.size, (PixelSize{773, 580}));
    // A position is a whole cell plus a pixel offset, so the two are added up before comparing.
    // The left margin is 227 / 2 = 113 pixels, for instance column 11 and 3 pixels more.
    EXPECT_EQ(sixel.column * 10 + sixel.x_offset, (1000 - 773) / 2);
    EXPECT_EQ(sixel.row * 20 + sixel.y_offset, 0);

    // Here the terminal's own limit decides: 400 across gives 300 down, well below 1000. No row is
    // kept free, so the picture is centred in the full 600 pixels of height.
    const Placement capped = place_pixels({100, 30, {10, 20}}, 0, {400, 1000});
    EXPECT_EQ(capped.size, (PixelSize{400, 300}));
    EXPECT_EQ(capped.row * 20 + capped.y_offset, (600 - 300) / 2);

    EXPECT_EQ(place_pixels({100, 30, {0, 0}}, 0, {}).size, (PixelSize{}));  // cell unknown
    EXPECT_EQ(place_pixels({100, 1, {10, 20}}, 1, {}).size, (PixelSize{}));  // no row left
}

TEST(Placement, CellsKeepTheShapeForKnownAndUnknownCells) {
    // Unknown cells count as 1:2, so 4:3 is 8 columns for every 3 rows.
    const Placement unknown = place_cells({80, 24, {}});
    // All 24 rows are used and 24 * 8 / 3 = 64 columns. Filling the 80 columns would take 30 rows.
    // The 16 columns left over are split evenly, 8 on each side.
    EXPECT_EQ(unknown.size, (PixelSize{64, 24}));
    EXPECT_EQ(unknown.column, 8);
    EXPECT_EQ(unknown.row, 0);
    // With square cells 4:3 holds for the cell counts themselves, so 24 rows need only 32 columns.
    const Placement square = place_cells({80, 24, {10, 10}});
    EXPECT_EQ(square.size, (PixelSize{32, 24}));
    EXPECT_EQ(place_cells({0, 24, {}}).size, (PixelSize{}));
}

// However large the terminal says it is, the picture stays within 8192x6144 pixels, the
// terminal's own limit, and 1000x500 symbol cells; a grid beyond 10000 cells is no report.
TEST(SizeLimits, AbsurdTerminalSizesGiveAPictureOfBoundedSize) {
    // An empty limit stands for a terminal that has told none, and an empty expected size for a
    // report that must be refused altogether.
    struct Case {
        const char* name;
        CellGrid grid;
        PixelSize limit;
        PixelSize expected;
    };
    // The short grid still has 13 * 512 = 6656 pixels of height, above the cap of 6144, so the cap
    // decides. The narrow one has only 10 * 512 = 5120 across, which gives 3840 down. The limit of
    // 1000x900 is reached across first: 1000 * 3 / 4 = 750. Grid sides of 10000 and cell sides of
    // 512 are still accepted, one more is not.
    const std::vector<Case> pixel_cases{
        {"largest grid, largest cells", {10000, 10000, {512, 512}}, {}, {8192, 6144}},
        {"wide but short", {10000, 13, {512, 512}}, {}, {8192, 6144}},
        {"tall but narrow", {10, 10000, {512, 512}}, {}, {5120, 3840}},
        {"exactly the cap", {1024, 768, {8, 8}}, {}, {8192, 6144}},
        {"the terminal's own limit is smaller", {10000, 10000, {512, 512}}, {1000, 900},
         {1000, 750}},
        {"the terminal's limit is larger", {10000, 10000, {512, 512}}, {65535, 65535},
         {8192, 6144}},
        {"grid beyond belief", {10001, 24, {10, 20}}, {}, {}},
        {"cell beyond belief", {80, 24, {513, 20}}, {}, {}},
        {"one-pixel cell", {80, 24, {1, 1}}, {}, {}},
        {"largest cell", {80, 24, {512, 512}}, {}, {8192, 6144}},
    };
    for (const Case& c : pixel_cases) {
        const Placement placement = place_pixels(c.grid, 0, c.limit);
        const PixelSize size = placement.size;
        // A refused report has no picture, so there is no position to check.
        if (c.expected == PixelSize{}) {
            EXPECT_EQ(size, PixelSize{}) << c.name;
            continue;
        }
        // Centred in the text area, inside it.
        const std::int64_t left = std::int64_t{placement.column} * c.grid.cell.width +
                                  placement.x_offset;
        // The right edge is computed from cell, offset and width together; a picture shrunk by a
        // cap must still be placed inside the text area.
        EXPECT_LE(left + size.width, std::int64_t{c.grid.columns} * c.grid.cell.width) << c.name;
        EXPECT_EQ(size, c.expected) << c.name;
    }

    // With unknown cells the 1000 columns are the bound, and 1000 * 3 / 8 = 375 rows. With square
    // cells the 500 rows are reached first, and 500 * 4 / 3 = 666.7 is expected as 667. The limit
    // field stays empty because place_cells takes none.
    const std::vector<Case> cell_cases{
        {"largest grid, unknown cells", {10000, 10000, {}}, {}, {1000, 375}},
        {"largest grid, square cells", {10000, 10000, {6, 6}}, {}, {667, 500}},
        {"wide grid", {10000, 500, {}}, {}, {1000, 375}},
        {"just inside", {1000, 500, {}}, {}, {1000, 375}},
    };
    for (const Case& c : cell_cases) {
        const Placement placement = place_cells(c.grid);
        EXPECT_EQ(placement.size, c.expected) << c.name;
        // Odd margins are rounded down, so the spare column goes to the right: (10000 - 667) / 2
        // is 4666.
        EXPECT_EQ(placement.column, (c.grid.columns - c.expected.width) / 2) << c.name;
    }

    EXPECT_EQ(plausible_window({10000, 10000, 65535, 65535}).columns, 10000);
    // One side above 10000 is enough to discard the whole grid: both columns and rows come back as
    // 0, even where the other side was plausible.
    for (const WindowSize absurd : {WindowSize{10001, 24, 800, 480}, WindowSize{80, 10001, 0, 0},
                                    WindowSize{65535, 65535, 65535, 65535}}) {
        const WindowSize seen = plausible_window(absurd);
        EXPECT_EQ(seen.columns, 0);
        EXPECT_EQ(seen.rows, 0);
    }
    EXPECT_EQ(cell_from_window({10, 10, 65535, 65535}), PixelSize{});  // 6553-pixel cells
    // 65535 / 128 is 511.99 and is cut to 511, just within the largest cell of 512 that is
    // believed.
    EXPECT_EQ(cell_from_window({128, 128, 65535, 65535}), (PixelSize{511, 511}));
}

// Runs one fresh scanner over the bytes and collects events until it has no more to give. With
// quiet false an unfinished sequence stays inside the scanner and is not returned; quiet true says
// that nothing more is coming, so the scanner has to hand out what it holds.
std::vector<InputEvent> scan(const std::string& bytes, bool quiet) {
    InputScanner scanner;
    scanner.feed(bytes);
    std::vector<InputEvent> events;
    while (auto event = scanner.next(quiet)) {
        events.push_back(*event);
    }
    return events;
}

TEST(InputScanner, KeysAndRepliesAreToldApart) {
    using Kind = InputEvent::Kind;
    struct Case {
        std::string bytes;
        std::vector<std::pair<Kind, std::string>> expected;
    };
    // Replies and keys share the same introducer and differ in what follows: ESC [ A is an arrow
    // key, ESC [ ? ... c a reply. A two-byte UTF-8 character is one key, and so is ESC directly
    // followed by a letter. The cases with two events check that a key arriving in the same read
    // as a reply is neither lost nor swallowed.
    const std::vector<Case> cases{
        {"a", {{Kind::key, "a"}}},
        {"\r", {{Kind::key, "\r"}}},
        {"\x1b[A", {{Kind::key, "\x1b[A"}}},
        {"\x1bOP", {{Kind::key, "\x1bOP"}}},
        {"\x1b[15~", {{Kind::key, "\x1b[15~"}}},
        {"\x1b[1;5C", {{Kind::key, "\x1b[1;5C"}}},
        {"\xc3\xa9x", {{Kind::key, "\xc3\xa9"}, {Kind::key, "x"}}},
        {"\x1bx", {{Kind::key, "\x1bx"}}},
        {"\x1b[?62;4;22c", {{Kind::device_attributes, "\x1b[?62;4;22c"}}},
        {"\x1b[6;20;10t", {{Kind::window_report, "\x1b[6;20;10t"}}},
        {"\x1b[?2;0;1000;800S", {{Kind::graphics_attributes, "\x1b[?2;0;1000;800S"}}},
        {"\x1b_Gi=31;OK\x1b\\q", {{Kind::graphics_reply, "\x1b_Gi=31;OK\x1b\\"}, {Kind::key, "q"}}},
        {"\x1b]11;rgb:0000/0000/0000\a", {{Kind::other_reply, "\x1b]11;rgb:0000/0000/0000\a"}}},
        {"\x1b[?1;2c\x1b[B", {{Kind::device_attributes, "\x1b[?1;2c"}, {Kind::key, "\x1b[B"}}},
    };
    for (const Case& c : cases) {
        // Complete sequences must be recognised with quiet false, that is, without waiting for a
        // timeout.
        const std::vector<InputEvent> events = scan(c.bytes, false);
        // Fatal, because the loop below uses the same index for both lists.
        ASSERT_EQ(events.size(), c.expected.size()) << ::testing::PrintToString(c.bytes);
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, c.expected[i].first) << ::testing::PrintToString(c.bytes);
            EXPECT_EQ(events[i].bytes, c.expected[i].second);
        }
    }
}

TEST(InputScanner, UnfinishedSequencesWaitUntilQuiet) {
    // Each of these stops in the middle: inside an escape sequence, after the first byte of a
    // UTF-8 character, or in a graphics reply without its terminator.
    for (const std::string partial : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\xc3", "\x1b_Gi=31"}) {
        EXPECT_TRUE(scan(partial, false).empty()) << ::testing::PrintToString(partial);
        // This scan starts again with a new scanner, so the result depends on the quiet flag
        // alone. The partial bytes must come out whole, as one event and not byte by byte.
        const std::vector<InputEvent> quiet = scan(partial, true);
        ASSERT_EQ(quiet.size(), 1U) << ::testing::PrintToString(partial);
        EXPECT_EQ(quiet[0].bytes, partial);
    }
    // A lone ESC, once quiet, is the Esc key; the rest of a sequence completes it otherwise.
    InputScanner scanner;
    scanner.feed("\x1b");
    // Asking too early must not consume the ESC. It stays in the scanner, and the two bytes fed
    // next complete it to an arrow key.
    EXPECT_FALSE(scanner.next(false));
    scanner.feed("[A");
    const auto arrow = scanner.next(false);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->bytes, "\x1b[A");
    EXPECT_EQ(scan("\x1b", true)[0].kind, InputEvent::Kind::key);
}

TEST(TerminalProbe, RepliesFoldIntoTraits) {
    // The window reports no pixel size, so a cell size in the traits can only have come from a
    // reply. The same traits are used for all the replies below, and their order matters.
    const WindowSize window{100, 40, 0, 0};
    TerminalTraits traits;
    const auto reply = [&](const std::string& bytes) {
        for (const InputEvent& event : scan(bytes, true)) {
            note_reply(traits, event, window);
        }
    };
    // The first number of this reply is the terminal's class and the features come after it, so a
    // 4 in first place must not count as sixel support.
    reply("\x1b[?4;6c");  // class 4 only: no sixel feature listed
    EXPECT_FALSE(traits.sixel);
    reply("\x1b[?63;1;2;4;6;9;15;22c");
    EXPECT_TRUE(traits.sixel);
    reply("\x1b_Gi=31;ENOTSUPPORTED\x1b\\");
    EXPECT_FALSE(traits.kitty_graphics);
    reply("\x1b_Gi=31;OK\x1b\\");
    EXPECT_TRUE(traits.kitty_graphics);
    // Height comes before width in these reports: 1000 / 100 columns is 10 across and 800 / 40
    // rows is 20 down.
    reply("\x1b[4;800;1000t");  // text area: 10x20 cells
    EXPECT_EQ(traits.cell, (PixelSize{10, 20}));
    reply("\x1b[6;17;8t");  // a cell's own size wins
    EXPECT_EQ(traits.cell, (PixelSize{8, 17}));
    reply("\x1b[6;0;0t");  // implausible: ignored
    EXPECT_EQ(traits.cell, (PixelSize{8, 17}));
    // Three replies in one read. The last has a non-zero status, 3, and reports a failure, so it
    // must leave the limit of 1000x900 from the reply before it in place.
    reply("\x1b[?1;0;256S\x1b[?2;0;1000;900S\x1b[?2;3;0S");
    EXPECT_EQ(traits.colour_registers, 256);
    EXPECT_EQ(traits.sixel_limit, (PixelSize{1000, 900}));

    EXPECT_EQ(cell_from_window({80, 24, 800, 480}), (PixelSize{10, 20}));
    EXPECT_EQ(cell_from_window({80, 24, 0, 0}), (PixelSize{}));
    EXPECT_EQ(cell_from_window({80, 24, 80, 24}), (PixelSize{}));  // one pixel a cell: not real
}

// A decoder kept apart from the painter's own encoder. Each character adds six bits at the bottom
// and a byte is taken off as soon as eight are there. For TWE= the values 19 and 22 make 1238, and
// 1238 >> 4 is 77, M; adding 4 leads to 97, a. The two bits left over are padding and are dropped.
std::vector<std::uint8_t> from_base64(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const std::string alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const std::size_t value = alphabet.find(c);
        if (value == std::string::npos) {
            continue;  // padding
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // The cast keeps the low eight bits, so bits of earlier bytes that are still in the
            // accumulator do no harm.
            bytes.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return bytes;
}

// What a kitty image sequence carries: the control data of each chunk and the pixels.
struct KittyTransmission {
    std::vector<std::string> controls;
    std::vector<std::uint8_t> rgb;
};

// Reads a run of image chunks back to pixels. Each chunk must begin exactly where the one before
// ended: other output between or after them, a missing terminator, or data that does not unpack to
// exactly pixel_bytes gives nullopt.
std::optional<KittyTransmission> read_kitty_image(const std::string& sequence,
                                                  std::size_t pixel_bytes) {
    KittyTransmission sent;
    std::string payload;
    for (std::size_t start = 0; start < sequence.size();) {
        const std::size_t end = sequence.find("\x1b\\", start);
        if (sequence.compare(start, 3, "\x1b_G") != 0 || end == std::string::npos) {
            return std::nullopt;
        }
        const std::string chunk = sequence.substr(start + 3, end - start - 3);
        const std::size_t semicolon = chunk.find(';');
        sent.controls.push_back(chunk.substr(0, semicolon));
        // The protocol allows at most 4096 characters of payload in a chunk. This is an EXPECT
        // because the ASSERT macros return without a value and cannot be used in a function that
        // returns one.
        EXPECT_LE(chunk.size() - semicolon - 1, 4096U);
        payload += chunk.substr(semicolon + 1);
        start = end + 2;
    }
    const std::vector<std::uint8_t> compressed = from_base64(payload);
    sent.rgb.resize(pixel_bytes);
    // On the way in this is the room in the buffer, on the way out the number of bytes unpacked.
    // Too much data fails with an error, but too little still returns Z_OK, so the length has to
    // be compared as well.
    uLongf length = static_cast<uLongf>(pixel_bytes);
    if (uncompress(sent.rgb.data(), &length, compressed.data(),
                   static_cast<uLong>(compressed.size())) != Z_OK ||
        length != pixel_bytes) {
        return std::nullopt;
    }
    return sent;
}

TEST(KittyImage, ChunksCarryTheExactPixels) {
    const PixelSize size{300, 200};  // large enough for several chunks
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(size.width) * size.height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
    }
    const std::optional<KittyTransmission> sent =
        read_kitty_image(kitty_image(rgb, size, 3, 5, 42), rgb.size());
    ASSERT_TRUE(sent);
    const std::vector<std::string>& controls = sent->controls;
    ASSERT_GE(controls.size(), 2U);
    // The first chunk alone describes the image: the pixel offset 3, 5 inside the cell, the id 42
    // and the size. C=1 keeps the cursor where it is, and q=2 stops the terminal from answering,
    // since an answer would arrive among the user's keys.
    EXPECT_EQ(controls.front(), "a=T,f=24,o=z,s=300,v=200,i=42,X=3,Y=5,C=1,q=2,m=1");
    // The chunks between the first and the last carry only the mark that more follows. With
    // exactly two chunks the loop has nothing to check.
    for (std::size_t i = 1; i + 1 < controls.size(); ++i) {
        EXPECT_EQ(controls[i], "m=1");
    }
    EXPECT_EQ(controls.back(), "m=0");
    EXPECT_EQ(sent->rgb, rgb);
    EXPECT_EQ(kitty_delete(42), "\x1b_Ga=d,d=I,i=42,q=2\x1b\\");
}

TEST(Base64, PadsTheLastGroup) {
    EXPECT_EQ(base64({}), "");
    // M is 01001101: the first six bits are 19, T, and the remaining 01 filled up with zeros is
    // 16, Q. Two padding signs complete the group of four.
    EXPECT_EQ(base64({'M'}), "TQ==");
    EXPECT_EQ(base64({'M', 'a'}), "TWE=");
    EXPECT_EQ(base64({'M', 'a', 'n'}), "TWFu");
}

TEST(SixelImage, UsesTheGivenPaletteAndIndicesUnchanged) {
    // Sixel data is sent in bands of six rows; 13 rows are two full bands and a third that holds a
    // single row.
    const PixelSize size{64, 13};  // a height that is not a multiple of six
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(size.width) * size.height);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            indices[static_cast<std::size_t>(y) * size.width + x] =
                static_cast<std::uint8_t>((x / 4 + y) % 16);
        }
    }
    std::string data = encode_sixel(indices, size, standard_palette);
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data.rfind("\x1bP", 0), 0U);
    EXPECT_EQ(data.substr(data.size() - 2), "\x1b\\");
    EXPECT_EQ(data.find('\x90'), std::string::npos);  // 7-bit controls only

    unsigned char* pixels = nullptr;
    unsigned char* palette = nullptr;
    int width = 0;
    int height = 0;
    int colours = 0;
    ASSERT_TRUE(SIXEL_SUCCEEDED(sixel_decode_raw(reinterpret_cast<unsigned char*>(data.data()),
                                                 static_cast<int>(data.size()), &pixels, &width,
                                                 &height, &palette, &colours, nullptr)));
    ASSERT_EQ(width, size.width);
    ASSERT_EQ(height, size.height);
    // Sixel colours are percentages, so each channel is within one percent step.
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const Rgb8 expected = standard_palette[indices[i]];
        // The decoder may number its colours differently, so pixels are compared by colour through
        // its palette of three bytes an entry, not by index.
        const unsigned char* got = palette + 3 * pixels[i];
        ASSERT_NEAR(got[0], expected.red, 3) << "pixel " << i;
        ASSERT_NEAR(got[1], expected.green, 3) << "pixel " << i;
        ASSERT_NEAR(got[2], expected.blue, 3) << "pixel " << i;
    }
    // The decoder allocated both buffers with its default allocator. An allocator made with null
    // functions uses the same standard ones, so it can free them; the unref then releases the
    // allocator itself.
    sixel_allocator_t* allocator = nullptr;
    sixel_allocator_new(&allocator, nullptr, nullptr, nullptr, nullptr);
    sixel_allocator_free(allocator, pixels);
    sixel_allocator_free(allocator, palette);
    sixel_allocator_unref(allocator);
}

// The colour mode's screen showing the thin-line picture as the viewer draws it: values 0 to 7
// as colours 8 to 15.
void draw_thin_lines(EmulatedAdapter& screen) {
    screen.set_graphics_mode(colour_mode);
    const int plane_bytes = colour_mode.width / 8;
    for (int y = 0; y < colour_mode.height; ++y) {
        // Four bytes of head, then four planes one after the other: at 640 pixels that is 4 + 4 *
        // 80 = 324 bytes. The head holds the width, low byte first (640 is 0x80, 0x02), and a
        // height of one row.
        std::vector<std::uint8_t> row(4 + 4 * static_cast<std::size_t>(plane_bytes), 0);
        row[0] = static_cast<std::uint8_t>(colour_mode.width & 0xff);
        row[1] = static_cast<std::uint8_t>(colour_mode.width >> 8);
        row[2] = 1;
        for (int x = 0; x < colour_mode.width; ++x) {
            const int index = 8 + testing::thin_lines(x, y);
            for (int plane = 0; plane < 4; ++plane) {
                if ((index >> plane) & 1) {
                    // The leftmost pixel is the top bit of its byte: x = 10 is byte 1 of the
                    // plane, and 0x80 >> 2 sets 0x20.
                    row[4 + static_cast<std::size_t>(plane * plane_bytes + x / 8)] |=
                        static_cast<std::uint8_t>(0x80 >> (x % 8));
                }
            }
        }
        EXPECT_TRUE(screen.put_image(0, static_cast<std::int16_t>(y), row.data(), put_image_replace));
    }
}

// Lines on 85 grey: halfway to white and more is a line.
constexpr int line_threshold = 130;
// The number of lines across 640 columns and down 350 rows of the full-size picture, which the
// scaled images below must still show.
const testing::LineCounts all_lines{testing::thin_line_count(640), testing::thin_line_count(350)};

void expect_all_lines(const std::vector<std::uint8_t>& rgb, PixelSize size, const char* name) {
    const testing::LineCounts seen = testing::bright_lines(rgb, size.width, size.height,
                                                           line_threshold);
    EXPECT_EQ(seen.columns, all_lines.columns) << name;
    EXPECT_EQ(seen.rows, all_lines.rows) << name;
}

// Smaller than the screen (0.78x and 0.5x across), every one-pixel line of the picture is in
// the sixel image, clearly brighter than its background, within the terminal's colour registers.
TEST(SixelPainter, EveryOnePixelLineStaysVisibleBelowOneTimes) {
    EmulatedAdapter screen{AdapterKind::vga};
    draw_thin_lines(screen);
    struct Case {
        const char* name;
        CellGrid grid;
        int registers;
        PixelSize expected;
    };
    // The sixel grids have one row more than the kitty ones below. With one row kept free they
    // still leave 380 and 240 pixels of height, enough for the expected 375 and 240, so the width
    // decides the size.
    const Case cases[] = {
        {"0.78x, 256 registers", {50, 20, {10, 20}}, 256, {500, 375}},
        {"0.5x, registers not told", {32, 13, {10, 20}}, 0, {320, 240}},
        {"0.5x, 16 registers", {32, 13, {10, 20}}, 16, {320, 240}},
    };
    for (const Case& c : cases) {
        std::string sent = make_sixel_painter({}, c.registers)->paint(screen, c.grid);
        // Other sequences may come before the image, so decoding starts at the introducer of the
        // sixel data.
        const std::size_t start = sent.find("\x1bP");
        ASSERT_NE(start, std::string::npos) << c.name;
        unsigned char* pixels = nullptr;
        unsigned char* palette = nullptr;
        int width = 0;
        int height = 0;
        int colours = 0;
        ASSERT_TRUE(SIXEL_SUCCEEDED(sixel_decode_raw(
            reinterpret_cast<unsigned char*>(sent.data() + start),
            static_cast<int>(sent.size() - start), &pixels, &width, &height, &palette, &colours,
            nullptr)))
            << c.name;
        std::vector<std::uint8_t> rgb;
        // The decoded image is one index a pixel; the line check needs three bytes of colour for
        // each.
        for (int i = 0; i < width * height; ++i) {
            rgb.insert(rgb.end(), palette + 3 * pixels[i], palette + 3 * pixels[i] + 3);
        }
        EXPECT_EQ((PixelSize{width, height}), c.expected) << c.name;
        // A terminal that told no number of registers is given at most 256 colours.
        EXPECT_LE(colours, c.registers == 0 ? 256 : c.registers) << c.name;
        expect_all_lines(rgb, {width, height}, c.name);
        // Between the lines the screen's dark grey stays itself, not a quantiser's average of
        // it (sixel colours are percentages: one step off at most).
        std::size_t true_grey = 0;
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            true_grey += std::abs(rgb[i] - 85) <= 3 && std::abs(rgb[i + 1] - 85) <= 3 &&
                         std::abs(rgb[i + 2] - 85) <= 3;
        }
        // The size over 3 is the number of pixels, so more than a quarter of them must be true
        // grey: over 46875 of the 187500 in the 500x375 case.
        EXPECT_GT(true_grey, rgb.size() / 3 / 4) << c.name;
        sixel_allocator_t* allocator = nullptr;
        sixel_allocator_new(&allocator, nullptr, nullptr, nullptr, nullptr);
        sixel_allocator_free(allocator, pixels);
        sixel_allocator_free(allocator, palette);
        sixel_allocator_unref(allocator);
    }
}

TEST(KittyPainter, EveryOnePixelLineStaysVisibleBelowOneTimes) {
    EmulatedAdapter screen{AdapterKind::vga};
    draw_thin_lines(screen);
    struct Case {
        const char* name;
        CellGrid grid;
        PixelSize expected;
    };
    const Case cases[] = {
        {"0.78x", {50, 19, {10, 20}}, {500, 375}},
        {"0.5x", {32, 12, {10, 20}}, {320, 240}},
    };
    for (const Case& c : cases) {
        const std::string sent = make_kitty_painter(7)->paint(screen, c.grid);
        // Looks for the sequence that sends and shows an image; a delete sequence, which starts
        // with a=d, is passed over.
        const std::size_t start = sent.find("\x1b_Ga=T");
        ASSERT_NE(start, std::string::npos) << c.name;
        // Everything from here to the end of the output has to be image chunks that unpack to
        // exactly the expected number of pixels.
        const std::optional<KittyTransmission> image = read_kitty_image(
            sent.substr(start), static_cast<std::size_t>(c.expected.width) * c.expected.height * 3);
        ASSERT_TRUE(image) << c.name;
        // The comma at the end makes the match exact: without it, v=375 would also be found in
        // v=3750.
        EXPECT_NE(image->controls.front().find("s=" + std::to_string(c.expected.width) +
                                               ",v=" + std::to_string(c.expected.height) + ","),
                  std::string::npos)
            << c.name;
        expect_all_lines(image->rgb, c.expected, c.name);
    }
}

// libchafa paints with a pool of worker threads that outlive the call. Each must have every
// signal the program handles blocked, so that a resize, Ctrl-C or SIGTERM reaches the viewer's
// own thread, which is the one that restores the terminal and restarts its reads.
TEST(SymbolPainter, ChafasWorkerThreadsLeaveTheProcessSignalsToTheViewersThread) {
    EmulatedAdapter screen{AdapterKind::vga};
    draw_thin_lines(screen);
    const std::string sent =
        make_symbol_painter(SymbolColours::truecolor)->paint(screen, {200, 60, {10, 20}});
    ASSERT_FALSE(sent.empty());

    // The thread running the test stands in for the viewer's own thread. It is left out below, as
    // it is the one that should keep taking signals.
    const pid_t own = static_cast<pid_t>(::syscall(SYS_gettid));
    int others = 0;
    // Linux lists every thread of the process here as a directory named after its thread id.
    for (const auto& task : std::filesystem::directory_iterator{"/proc/self/task"}) {
        if (task.path().filename() == std::to_string(own)) {
            continue;
        }
        std::ifstream status{task.path() / "status"};
        std::string line;
        unsigned long long blocked = 0;
        while (std::getline(status, line)) {
            if (line.rfind("SigBlk:", 0) == 0) {
                // The mask is in hexadecimal, with bit n - 1 for signal n: SIGINT, 2, is 0x2 and
                // SIGTERM, 15, is 0x4000. If the line is not found the mask stays 0 and every
                // check below fails.
                blocked = std::stoull(line.substr(7), nullptr, 16);
            }
        }
        ++others;
        // A signal sent to the process goes to any one thread that does not block it, so a single
        // worker with one of these open could take it from the viewer.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGCONT, SIGTSTP,
                                 SIGCHLD, SIGUSR1, SIGALRM}) {
            EXPECT_NE(blocked & (1ULL << (signal - 1)), 0U)
                << "thread " << task.path().filename() << " takes " << strsignal(signal);
        }
    }
    // Without other threads nothing above was checked, so the test reports itself as skipped and
    // not as passed.
    if (others == 0) {
        GTEST_SKIP() << "chafa started no worker threads on this machine";
    }
}

}  // namespace
}  // namespace triplane::platform::terminal
