// Runs the built viewer with the headless output and checks, from outside, its exit code, the
// trace of its display calls and the screen it left in the snapshot.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "hex.hpp"
#include "support/picture_file.hpp"
#include "support/png_reader.hpp"
#include "support/process.hpp"
#include "viewer/viewer.hpp"

namespace triplane::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Env = std::vector<std::pair<std::string, std::string>>;

// A newline at the end adds no empty last line, and empty text gives no lines at all, so a trace
// compares directly with a list of calls.
Lines lines_of(const std::string& text) {
    Lines lines;
    std::istringstream in{text};
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The trace expected for a picture drawn from the top, one call a row: 2 gives "put_image 0 0 3"
// and "put_image 0 1 3", and 0 gives an empty list, which vanishes when joined to others.
Lines put_image_rows(int rows) {
    Lines lines;
    for (int y = 0; y < rows; ++y) {
        lines.push_back("put_image 0 " + std::to_string(y) + " 3");
    }
    return lines;
}

using triplane::testing::operator+;

// The left operand is a copy, so joining leaves the constants below unchanged. Without the
// using-declaration above, this overload would hide the enclosing namespace's operator+ from
// unqualified lookup.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The last number of a set_video_mode line is 1 where the mode was set and 0 where it was refused,
// as the adapter cases below rely on.
const Lines colour_start = {"set_video_mode 16 1", "clear_screen"};
const Lines monochrome_start = {"set_video_mode 6 1", "clear_screen"};
const Lines normal_end = {"wait_key", "set_video_mode -1 1"};
// A run that fails while drawing puts the mode back without waiting for a key, so it differs from
// normal_end by the missing wait_key.
const Lines abort_end = {"set_video_mode -1 1"};

struct ViewerResult {
    ProcessResult process;
    Lines trace;
    std::optional<PngPixels> snapshot;
};

// Each test gets a fresh folder. Members are initialised in the order they are declared, so dir
// has to stay above the three paths built from it.
class ViewerRun : public ::testing::Test {
protected:
    TempDir dir;
    fs::path picture = dir.path() / "picture.tpi";
    fs::path snapshot = dir.path() / "shot.png";
    fs::path trace = dir.path() / "trace.txt";

    ViewerResult view(const std::vector<std::string>& args, Env env = {}) {
        Env settings = {{"TRIPLANE_OUTPUT", "headless"},
                        {"TRIPLANE_SNAPSHOT", snapshot.string()},
                        {"TRIPLANE_TRACE", trace.string()}};
        // A setting from the test replaces the default of the same name instead of joining it, so
        // each name reaches the viewer once. An empty value counts too: TRIPLANE_OUTPUT set to ""
        // takes the place of "headless".
        for (auto& setting : env) {
            std::erase_if(settings, [&](const auto& s) { return s.first == setting.first; });
            settings.push_back(setting);
        }
        std::vector<std::string> argv{triplane_binary()};
        argv.insert(argv.end(), args.begin(), args.end());
        // Braces evaluate their items from left to right, so the viewer has ended before its trace
        // and snapshot are read; parentheses wouldn't promise that order. Both are read from the
        // default paths, even where env sends the viewer's output elsewhere.
        ViewerResult run{run_process({argv, settings}), lines_of(read_text(trace)), read_png(snapshot)};
        // These are EXPECTs because gtest's ASSERT macros return without a value and so can't be
        // used in a function that returns a result.
        EXPECT_FALSE(run.process.timed_out);
        EXPECT_EQ(run.process.out, "") << "the viewer never prints";
        EXPECT_EQ(run.process.err, "") << "the viewer never prints";
        return run;
    }

    ViewerResult view_file(const Bytes& file, const std::string& mode = "ega", Env env = {}) {
        write_file(picture, file);
        return view({mode, picture.string()}, std::move(env));
    }
};

// The snapshot shows, in each row drawn, the pixel values `value` gives, and black below.
void expect_colour_screen(const PngPixels& shot, int rows_drawn,
                          const std::function<std::array<std::uint8_t, 3>(int x, int y)>& colour) {
    // ASSERT leaves only this helper, not the test that called it. It also stops at the first
    // wrong pixel, where EXPECT could report up to 640 * 350 = 224000 of them.
    ASSERT_EQ(shot.width, 640u);
    ASSERT_EQ(shot.height, 350u);
    for (int y = 0; y < 350; ++y) {
        for (int x = 0; x < 640; ++x) {
            // The colour function is called only for drawn rows, so a caller with rows_drawn 0 may
            // pass an empty one; calling that would throw.
            const auto expected = y < rows_drawn ? colour(x, y) : std::array<std::uint8_t, 3>{};
            ASSERT_EQ(shot.at(x, y), expected) << "pixel " << x << "," << y;
        }
    }
}

// Bit 0 of the value raises blue from 85 to 255, bit 1 green and bit 2 red. Value 6 is binary 110,
// so red and green are raised: 255, 255, 85.
constexpr std::array<std::uint8_t, 3> palette_of_value[8] = {
    {85, 85, 85},   {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},  {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};
constexpr std::array<std::uint8_t, 3> white = {255, 255, 255};
constexpr std::array<std::uint8_t, 3> black = {0, 0, 0};

TEST(ModeArgument, AnyCaseOfCgaAnywhereAsksForMonochrome) {
    // The three letters must stand together, which "c-g-a" breaks. The last case begins with a
    // two-byte UTF-8 letter that looks like a C with a mark below; it must not match as a plain C.
    const std::pair<std::string, display_kind> cases[] = {
        {"cga", display_kind::monochrome}, {"CGA", display_kind::monochrome},
        {"Cga", display_kind::monochrome}, {"mycga2", display_kind::monochrome},
        {"xCgAy", display_kind::monochrome}, {"ega", display_kind::colour},
        {"vga", display_kind::colour},     {"", display_kind::colour},
        {"c-g-a", display_kind::colour},   {"\xC3\x87GA", display_kind::colour},
    };
    for (const auto& [argument, kind] : cases) {
        // The table is const, so each case is copied into a string whose data() is a writable,
        // null-terminated buffer.
        std::string text = argument;
        EXPECT_EQ(requested_display_kind(text.data()), kind) << argument;
    }
}

TEST_F(ViewerRun, DrawsTheWholePictureInTheEightColours) {
    // Blocks of 80 by 50 pixels, each row of blocks shifted by one value: x / 80 runs from 0 to 7,
    // so every row holds all eight colours. Pixel 80,50 has value 1 + 1 = 2.
    const auto value = [](int x, int y) { return (x / 80 + y / 50) % 8; };
    const ViewerResult run = view_file(encoded_picture(640, 350, value));
    EXPECT_EQ(run.process.exit_code, 0);
    EXPECT_EQ(run.trace, colour_start + put_image_rows(350) + normal_end);
    ASSERT_TRUE(run.snapshot);
    // The two densities give the picture the 4:3 shape of a screen: 640 / 48 = 13.33 wide by 350 /
    // 35 = 10 high. The monochrome test's 12 and 5 do the same for 200 rows: 53.33 by 40.
    EXPECT_EQ(run.snapshot->pixels_per_unit_x, 48u);
    EXPECT_EQ(run.snapshot->pixels_per_unit_y, 35u);
    expect_colour_screen(*run.snapshot, 350,
                         [&](int x, int y) { return palette_of_value[value(x, y)]; });
}

TEST_F(ViewerRun, MonochromeLightsOnlyPixelsSetInAllThreePlanes) {
    // Along a row all eight values follow each other, so pixels with one or two planes set lie
    // beside those with all three. Only value 7 may come out white.
    const auto value = [](int x, int y) { return (x + y) % 8; };
    const ViewerResult run = view_file(encoded_picture(640, 250, value), "CGA");
    EXPECT_EQ(run.process.exit_code, 0);
    // The picture has 250 rows, but the monochrome screen has 200, so drawing stops there and the
    // run still ends normally.
    EXPECT_EQ(run.trace, monochrome_start + put_image_rows(200) + normal_end);
    ASSERT_TRUE(run.snapshot);
    ASSERT_EQ(run.snapshot->width, 640u);
    ASSERT_EQ(run.snapshot->height, 200u);
    EXPECT_EQ(run.snapshot->pixels_per_unit_x, 12u);
    EXPECT_EQ(run.snapshot->pixels_per_unit_y, 5u);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 640; ++x) {
            ASSERT_EQ(run.snapshot->at(x, y), value(x, y) == 7 ? white : black) << x << "," << y;
        }
    }
}

TEST_F(ViewerRun, NarrowPictureShowsWhiteToItsRight) {
    // Width 100: the colour display takes 104 pixels, the rest of the row is white.
    const auto value = [](int x, int) { return x % 8 == 7 ? 6 : 1; };
    const ViewerResult run = view_file(encoded_picture(100, 3, value));
    EXPECT_EQ(run.process.exit_code, 0);
    ASSERT_TRUE(run.snapshot);
    expect_colour_screen(*run.snapshot, 3, [&](int x, int) {
        // the encoder codes the pixels beyond the width as 0
        return x < 100 ? palette_of_value[value(x, 0)] : x < 104 ? palette_of_value[0] : white;
    });
}

// trace_start is only the beginning of the expected trace; what follows it isn't compared. An exit
// code of 0 also means that a snapshot is expected.
struct ModeChoiceCase {
    std::string name;
    std::string mode_word;
    std::string adapter;
    Lines trace_start;
    int exit_code;
};

// gtest finds this overload by argument type and prints the case's name in messages instead of its
// raw bytes.
void PrintTo(const ModeChoiceCase& c, std::ostream* out) { *out << c.name; }

class ModeChoice : public ViewerRun, public ::testing::WithParamInterface<ModeChoiceCase> {};

TEST_P(ModeChoice, TriesTheModesInOrderAndFallsBackSilently) {
    const ModeChoiceCase& c = GetParam();
    const ViewerResult run = view_file(encoded_picture(16, 1, [](int, int) { return 7; }), c.mode_word,
                              {{"TRIPLANE_ADAPTER", c.adapter}});
    EXPECT_EQ(run.process.exit_code, c.exit_code);
    // Has to be an ASSERT: with a trace shorter than trace_start, the end iterator below would lie
    // past the trace's end.
    ASSERT_GE(run.trace.size(), c.trace_start.size());
    EXPECT_EQ(Lines(run.trace.begin(), run.trace.begin() + static_cast<long>(c.trace_start.size())),
              c.trace_start);
    EXPECT_EQ(run.snapshot.has_value(), c.exit_code == 0);
}

// A colour request tries mode 16, then mode 6; a monochrome request starts at 6. When both are
// refused, the run restores the mode and exits with 8. Adapter names are case-sensitive: "VGA" is
// refused like "none". The lambda turns the case names into test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Adapters, ModeChoice,
    ::testing::Values(
        ModeChoiceCase{"colour_on_vga", "ega", "vga", {"set_video_mode 16 1"}, 0},
        ModeChoiceCase{"empty_word_on_default", "", "", {"set_video_mode 16 1"}, 0},
        ModeChoiceCase{"monochrome_on_vga", "xcgay", "vga", {"set_video_mode 6 1"}, 0},
        ModeChoiceCase{"colour_falls_back_on_cga", "ega", "cga",
                       {"set_video_mode 16 0", "set_video_mode 6 1", "clear_screen"}, 0},
        ModeChoiceCase{"colour_on_none", "ega", "none",
                       {"set_video_mode 16 0", "set_video_mode 6 0", "set_video_mode -1 1"}, 8},
        ModeChoiceCase{"monochrome_on_none", "cga", "none",
                       {"set_video_mode 6 0", "set_video_mode -1 1"}, 8},
        ModeChoiceCase{"unknown_adapter_setting", "ega", "VGA",
                       {"set_video_mode 16 0", "set_video_mode 6 0", "set_video_mode -1 1"}, 8}),
    [](const auto& info) { return info.param.name; });

TEST_F(ViewerRun, FallbackToMonochromeDrawsAtMost200Rows) {
    const ViewerResult run = view_file(encoded_picture(640, 300, [](int, int) { return 7; }), "ega",
                              {{"TRIPLANE_ADAPTER", "cga"}});
    EXPECT_EQ(run.process.exit_code, 0);
    // The refused mode 16 stays in the trace ahead of a normal monochrome run. Of the 300 rows
    // only the 200 that fit the fallback screen are drawn, so the limit follows the mode that was
    // set, not the one asked for.
    EXPECT_EQ(run.trace, Lines{"set_video_mode 16 0"} + monochrome_start + put_image_rows(200) +
                             normal_end);
    ASSERT_TRUE(run.snapshot);
    EXPECT_EQ(run.snapshot->height, 200u);
}

TEST_F(ViewerRun, NoOutputThatCanShowTheScreenEndsThroughTheFailureExit) {
    const Bytes file = encoded_picture(16, 1, [](int, int) { return 7; });
    // An output that can't be had looks to the viewer like a display that refuses each mode: both
    // are tried, then the mode is put back. No clear_screen or put_image may appear.
    const Lines failed = {"set_video_mode 16 0", "set_video_mode 6 0", "set_video_mode -1 1"};
    // No terminal on standard output and no desktop: the automatic choice has nothing to use.
    const ViewerResult automatic = view_file(file, "ega", {{"TRIPLANE_OUTPUT", ""}, {"DISPLAY", ""},
                                                  {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(automatic.process.exit_code, 8);
    EXPECT_EQ(automatic.trace, failed);
    // A name that matches no output is refused and doesn't lead to the automatic choice.
    const ViewerResult unknown = view_file(file, "ega", {{"TRIPLANE_OUTPUT", "printer"}});
    EXPECT_EQ(unknown.process.exit_code, 8);
    EXPECT_EQ(unknown.trace, failed);
    EXPECT_FALSE(unknown.snapshot);
}

// A build without the window or the terminal: asking for the one left out is asking for an
// output that can't be had, even where a display or terminal is there to use.
TEST_F(ViewerRun, AnOutputLeftOutOfTheBuildCannotBeHad) {
    std::vector<std::string> left_out;
    // The two constants come from the build, so which outputs are tested depends on its
    // configuration. With both built there is nothing to ask for, and the test is skipped rather
    // than passed.
    if (!TRIPLANE_WINDOW_BUILT) {
        left_out.emplace_back("window");
    }
    if (!TRIPLANE_TERMINAL_BUILT) {
        left_out.emplace_back("terminal");
    }
    if (left_out.empty()) {
        GTEST_SKIP() << "every output is built";
    }
    const Bytes file = encoded_picture(16, 1, [](int, int) { return 7; });
    const Lines failed = {"set_video_mode 16 0", "set_video_mode 6 0", "set_video_mode -1 1"};
    for (const std::string& output : left_out) {
        const ViewerResult run = view_file(file, "ega", {{"TRIPLANE_OUTPUT", output}});
        EXPECT_EQ(run.process.exit_code, 8) << output;
        EXPECT_EQ(run.process.out + run.process.err, "") << output;
        EXPECT_EQ(run.trace, failed) << output;
    }
}

TEST_F(ViewerRun, CommandLineAndOpenFailuresTouchNoDisplay) {
    write_file(picture, encoded_picture(16, 1, [](int, int) { return 7; }));
    // Too few arguments, a missing file and a directory all have to fail before the first display
    // call. The empty trace shows that: a display touched too early would leave at least a
    // set_video_mode line.
    const std::vector<std::vector<std::string>> failing = {
        {},
        {"ega"},
        {"ega", (dir.path() / "missing.tpi").string()},
        {"ega", dir.path().string()},  // a directory is no picture
    };
    for (const auto& args : failing) {
        const ViewerResult run = view(args);
        EXPECT_EQ(run.process.exit_code, 8) << args.size() << " arguments";
        EXPECT_EQ(run.trace, Lines{});
        EXPECT_FALSE(run.snapshot);
    }
    // Arguments after the picture's name are ignored, not treated as an error.
    const ViewerResult extra = view({"ega", picture.string(), "ignored", "too"});
    EXPECT_EQ(extra.process.exit_code, 0);
}

TEST_F(ViewerRun, HeightLeavesNothingToDraw) {
    // The height is a signed 16-bit number: read as unsigned, -1 would mean 65535 rows. The file
    // has no records, so trying even one row would miss its length bytes and end with exit code 8.
    // The value -32768 is the one that wraps to a positive number when 1 is subtracted.
    for (const std::int16_t height : {std::int16_t{0}, std::int16_t{-32768}, std::int16_t{-1}}) {
        const ViewerResult run = view_file(picture_file(640, height, {}));
        EXPECT_EQ(run.process.exit_code, 0) << height;
        EXPECT_EQ(run.trace, colour_start + normal_end) << height;
        ASSERT_TRUE(run.snapshot);
        expect_colour_screen(*run.snapshot, 0, {});
    }
}

TEST_F(ViewerRun, ReadsNoRecordBeyondTheRowsItDraws) {
    // Height 1000 with only 350 records: the colour display needs no more.
    const Bytes colour = encoded_picture(640, 350, [](int, int) { return 3; });
    // The height's low byte comes first, at offset 4, then its high byte at 5. Only the header
    // changes; there is still no 351st record, so an attempt to read one would turn exit code 0
    // into 8.
    Bytes tall = colour;
    tall[5] = 0x03;  // height 1000 = 0x03E8
    tall[4] = 0xE8;
    ViewerResult run = view_file(tall);
    EXPECT_EQ(run.process.exit_code, 0);
    EXPECT_EQ(run.trace, colour_start + put_image_rows(350) + normal_end);

    // The same file in monochrome leaves 150 records unread, which is no error either.
    run = view_file(tall, "cga");
    EXPECT_EQ(run.process.exit_code, 0);
    EXPECT_EQ(run.trace, monochrome_start + put_image_rows(200) + normal_end);
}

struct EndOfFileCase {
    std::string name;
    std::size_t cut;  // bytes of the three-row file kept
    int rows_drawn;
    int exit_code;
};

void PrintTo(const EndOfFileCase& c, std::ostream* out) { *out << c.name; }

class EndOfFile : public ViewerRun, public ::testing::WithParamInterface<EndOfFileCase> {};

// Three rows of width 16, each record 00 09 and seven packed bytes: 9 bytes a row.
TEST_P(EndOfFile, OnlyAMissingLengthByteFails) {
    const EndOfFileCase& c = GetParam();
    // Unpacks to six bytes, two for each of the three planes of a 16-pixel row: C0 gives one FF,
    // 80 one 00, 41 copies the two bytes 0F F0, and 01 repeats AA twice.
    const Bytes row = hex("C0 80 41 0F F0 01 AA");
    Bytes file = picture_file(16, 3, {row, row, row});
    // The cut may not exceed the full 522 + 27 = 549 bytes, since resize would then add zero bytes
    // instead of shortening the file.
    file.resize(c.cut);
    const ViewerResult run = view_file(file);
    EXPECT_EQ(run.process.exit_code, c.exit_code);
    EXPECT_EQ(run.trace, colour_start + put_image_rows(c.rows_drawn) +
                             (c.exit_code == 0 ? normal_end : abort_end));
    EXPECT_EQ(run.snapshot.has_value(), c.exit_code == 0);
}

// The records start at offset 522. A cut at 522 + 18 + 5 leaves the third record its two length
// bytes and three of its seven packed ones, and the row is still drawn. A cut at 522 + 9 + 1
// leaves one length byte of the second record, which fails after one row. Five bytes still include
// offset 4, the low byte of height 3, so rows are expected and missing; an empty file asks for
// none.
INSTANTIATE_TEST_SUITE_P(
    Cuts, EndOfFile,
    ::testing::Values(EndOfFileCase{"ends_after_last_record", 522 + 27, 3, 0},
                      EndOfFileCase{"ends_inside_last_packed_row", 522 + 18 + 5, 3, 0},
                      EndOfFileCase{"ends_after_first_record", 522 + 9, 1, 8},
                      EndOfFileCase{"ends_between_length_bytes", 522 + 9 + 1, 1, 8},
                      EndOfFileCase{"ends_inside_header", 5, 0, 8},
                      EndOfFileCase{"empty_file", 0, 0, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(ViewerRun, ShortAndEmptyRecordsDecodeWhatEarlierRowsLeft) {
    // Row 0: a literal of six bytes. Row 1: record length 2, so row 0's bytes decode again.
    // Row 2: one new byte (a literal of five) and the file ends: the rest comes from row 0,
    // whose sixth data byte A6 then reads as a run of seven zero bytes.
    Bytes file = picture_file(16, 3, {});
    // row_record takes the stated length apart from the bytes, so the two can disagree. The length
    // counts its own two bytes: 9 announces seven packed bytes, 2 announces none, and the last
    // record announces seven but holds one.
    file = file + row_record(9, hex("45 A1 A2 A3 A4 A5 A6")) + row_record(2, {}) +
           row_record(9, hex("44"));
    const ViewerResult run = view_file(file);
    EXPECT_EQ(run.process.exit_code, 0);
    ASSERT_TRUE(run.snapshot);
    // The unpacked rows, two bytes for each plane in turn. Only the last byte of row 2 differs,
    // being the one made from what row 0 left behind.
    const Bytes rows[3] = {hex("A1 A2 A3 A4 A5 A6"), hex("A1 A2 A3 A4 A5 A6"),
                           hex("A1 A2 A3 A4 A5 00")};
    expect_colour_screen(*run.snapshot, 3, [&](int x, int y) {
        if (x >= 16) {
            return white;
        }
        // Rebuilds the value from the planes, with the leftmost pixel in a byte's top bit. At x =
        // 8 the bytes are A2, A4 and A6, each with the top bit set, which gives 7. In row 2 the
        // last one is 00, so the value is 1 + 2 = 3.
        int v = 0;
        for (int plane = 0; plane < 3; ++plane) {
            v |= ((rows[y][plane * 2 + x / 8] >> (7 - x % 8)) & 1) << plane;
        }
        return palette_of_value[v];
    });
}

TEST_F(ViewerRun, FirstRowOfEmptyRecordDecodesTheZeroedBuffer) {
    // A zero byte is a repeat run of one zero, so a zeroed buffer decodes to dark grey.
    const ViewerResult run = view_file(picture_file(640, 1, {}) + row_record(2, {}));
    EXPECT_EQ(run.process.exit_code, 0);
    ASSERT_TRUE(run.snapshot);
    // A row of width 640 needs 3 * 80 = 240 bytes. Each comes from a pair of zeros, a count and
    // the value to repeat, so 480 bytes of the buffer are decoded without the file supplying one.
    expect_colour_screen(*run.snapshot, 1, [](int, int) { return palette_of_value[0]; });
}

TEST_F(ViewerRun, RecordLengthsBelowTwoReadTheWholeSixteenBitLength) {
    // Record length 1 asks for 65535 bytes: the block read swallows the next record too.
    const Bytes row = hex("C5");
    // The first row is still drawn, because its C5 stands at the front of the swallowed block. The
    // second row then finds no length bytes left, which is the failure that ends a run.
    ViewerResult run = view_file(picture_file(16, 2, {}) + row_record(1, row) + row_record(3, row));
    EXPECT_EQ(run.process.exit_code, 8);
    EXPECT_EQ(run.trace, colour_start + put_image_rows(1) + abort_end);

    // Record length 0 on the last row: 65534 bytes asked, the file ends, the row is drawn.
    run = view_file(picture_file(16, 1, {}) + row_record(0, row));
    EXPECT_EQ(run.process.exit_code, 0);
    ASSERT_TRUE(run.snapshot);
    expect_colour_screen(*run.snapshot, 1, [](int, int) { return white; });
}

TEST_F(ViewerRun, WidestRowsStayInsideTheBuffers) {
    // Width 65520: 24570 bytes a row, from zero-byte runs that need 49140 packed bytes while
    // the record holds one; the rest of them come from the zeroed packed buffer.
    ViewerResult run = view_file(picture_file(65520, 2, {}) + row_record(3, hex("00")) +
                        row_record(3, hex("7F")));
    EXPECT_EQ(run.process.exit_code, 0);
    ASSERT_TRUE(run.snapshot);
    expect_colour_screen(*run.snapshot, 2, [](int, int) { return palette_of_value[0]; });

    // Widths from 65521 wrap the plane stride to 0: rows read whole, nothing decoded, white.
    for (const std::string mode : {"ega", "cga"}) {
        // These records are real and of different sizes, so the second row is reached only if the
        // first record was read to its full length although nothing of it is decoded.
        run = view_file(picture_file(65535, 2, {hex("FF 00 FF"), hex("12")}), mode);
        EXPECT_EQ(run.process.exit_code, 0);
        ASSERT_TRUE(run.snapshot);
        // Steps of 7 share no factor with 8, so the samples fall on every bit position within a
        // byte without checking all 640 pixels. Row 1 is the second of the two rows.
        for (int x = 0; x < 640; x += 7) {
            EXPECT_EQ(run.snapshot->at(x, 1), white) << mode << " pixel " << x;
        }
    }
}

TEST_F(ViewerRun, OverlongRunsPastTheCountFitTheDecodeBuffer) {
    // Width 5296: a row of 64-byte fills overruns the count by up to 63 bytes.
    const Bytes fills(3 * 662 / 64 + 1, 0xFF);
    const ViewerResult run = view_file(picture_file(5296, 1, {fills}));
    EXPECT_EQ(run.process.exit_code, 0);
}

TEST_F(ViewerRun, ReadOnlyPictureIsShownAndLeftAsItWas) {
    const Bytes file = encoded_picture(640, 2, [](int x, int) { return x % 8; });
    write_file(picture, file);
    // With the write permission gone for everyone, a viewer that opened the picture for writing
    // would fail here.
    ASSERT_EQ(::chmod(picture.c_str(), 0444), 0);
    std::vector<std::string> args{"ega", picture.string()};
    std::vector<std::string> command{triplane_binary()};
    if (::geteuid() == 0) {
        // Root may write any file, so view it as a user who may not: everything it needs
        // (binary, picture, a writable folder for snapshot and trace) in a folder all can reach.
        const fs::path binary = dir.path() / "triplane";
        fs::copy_file(triplane_binary(), binary);
        // The other user has to create the snapshot and the trace in this folder, and to reach the
        // copied binary through it.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
        // Clearing the supplementary groups matters as much as changing the ids: otherwise the
        // process would keep the access that root's groups give.
        command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                   binary.string()};
    }
    command.insert(command.end(), args.begin(), args.end());
    const ProcessResult result = run_process(
        {command,
         {{"TRIPLANE_OUTPUT", "headless"}, {"TRIPLANE_SNAPSHOT", snapshot.string()},
          {"TRIPLANE_TRACE", trace.string()}}});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(read_file(picture), file);
    const auto shot = read_png(snapshot);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->at(1, 0), palette_of_value[1]);
}

TEST_F(ViewerRun, PictureFromAPipeIsReadInOrder) {
    const auto value = [](int x, int y) { return (x ^ y) % 8; };
    write_file(picture, encoded_picture(640, 20, value));
    // In bash -c the first argument after the script becomes $0, here the binary, and the next $1,
    // the picture. The <( ) hands the viewer the path of a pipe, which can't seek, so reading
    // anywhere but forward fails. exec replaces the shell, so the exit code is the viewer's own.
    const ProcessResult result = run_process(
        {{"bash", "-c", "exec \"$0\" ega <(cat \"$1\")", triplane_binary(), picture.string()},
         {{"TRIPLANE_OUTPUT", "headless"}, {"TRIPLANE_SNAPSHOT", snapshot.string()}}});
    EXPECT_EQ(result.exit_code, 0);
    const auto shot = read_png(snapshot);
    ASSERT_TRUE(shot);
    expect_colour_screen(*shot, 20, [&](int x, int y) { return palette_of_value[value(x, y)]; });
}

TEST_F(ViewerRun, SnapshotThatCannotBeWrittenFailsAndLeavesNothing) {
    const Bytes file = encoded_picture(16, 1, [](int, int) { return 7; });
    write_file(picture, file);
    write_file(dir.path() / "plain-file", {1, 2, 3});
    fs::create_directory(dir.path() / "folder");
    // The last target reaches the picture by a detour through "folder/..", so comparing path
    // strings wouldn't notice that the snapshot would replace it.
    const std::string targets[] = {
        (dir.path() / "missing" / "shot.png").string(),
        (dir.path() / "plain-file" / "shot.png").string(),  // not a folder
        (dir.path() / "folder").string(),                    // a folder
        (dir.path() / "folder" / ".." / "picture.tpi").string(),  // the picture itself
    };
    for (const std::string& target : targets) {
        const ViewerResult run = view({"ega", picture.string()}, {{"TRIPLANE_SNAPSHOT", target}});
        EXPECT_EQ(run.process.exit_code, 8) << target;
        // The snapshot is written after the key wait, and a failure there ends the run before the
        // closing set_video_mode.
        EXPECT_EQ(run.trace, colour_start + put_image_rows(1) + Lines{"wait_key"}) << target;
    }
    EXPECT_EQ(read_file(picture), file);
    EXPECT_EQ(read_file(dir.path() / "plain-file"), (Bytes{1, 2, 3}));
    // Lists everything under the folder, so a half-written or temporary file left beside a target
    // would show up as an extra name. Directory order is unspecified, hence the sort.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder", "picture.tpi", "plain-file", "trace.txt"}));
}

// A snapshot aimed at a device node is written into it, and the node stays what it was. The
// nodes are our own, made in the test's folder: the null device takes everything, the full
// device fails every write.
TEST_F(ViewerRun, SnapshotIntoADeviceWritesThroughAndKeepsTheNode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making device nodes needs root";
    }
    // On Linux, character devices with major number 1 and minor 3 or 7 are the null and the full
    // device.
    const std::pair<unsigned, int> devices[] = {{3, 0}, {7, 8}};  // minor, exit code
    for (const auto& [minor, exit_code] : devices) {
        const fs::path node = dir.path() / ("device-" + std::to_string(minor));
        ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, minor)), 0);
        const ViewerResult run = view_file(picture_file(16, 1, {hex("C5")}), "ega",
                                           {{"TRIPLANE_SNAPSHOT", node.string()}});
        EXPECT_EQ(run.process.exit_code, exit_code) << node;
        // lstat doesn't follow links, so a link put in the node's place would be noticed. A
        // snapshot written to a new file and renamed over the node would fail the S_ISCHR check,
        // and st_rdev confirms that it is still the same device.
        struct stat status {};
        ASSERT_EQ(::lstat(node.c_str(), &status), 0) << node;
        EXPECT_TRUE(S_ISCHR(status.st_mode)) << node;
        EXPECT_EQ(status.st_rdev, ::makedev(1, minor)) << node;
    }
}

TEST_F(ViewerRun, FailureExitLeavesAnExistingSnapshotAsItWas) {
    write_file(snapshot, {'o', 'l', 'd'});
    // Height 2 with a single record: the second row's length bytes are missing, so the run fails
    // after the first row was drawn. The old file must survive that, so it may not be emptied or
    // removed beforehand.
    const ViewerResult run = view_file(picture_file(16, 2, {hex("C5")}));
    EXPECT_EQ(run.process.exit_code, 8);
    EXPECT_EQ(read_file(snapshot), (Bytes{'o', 'l', 'd'}));
}

TEST_F(ViewerRun, TraceThatCannotBeOpenedOrNamesThePictureEndsTheRunFirst) {
    const Bytes file = encoded_picture(16, 1, [](int, int) { return 7; });
    write_file(picture, file);
    fs::create_hard_link(picture, dir.path() / "hard-link.tpi");
    fs::create_symlink(picture, dir.path() / "sym-link.tpi");
    // After two targets that can't be opened as files come four ways to name the picture: its
    // path, a path with ".", a hard link and a symbolic link. The hard link is an ordinary entry
    // for the same file, so resolving paths alone wouldn't reveal it.
    const std::string targets[] = {
        (dir.path() / "missing" / "trace.txt").string(),
        dir.path().string(),
        picture.string(),
        (dir.path() / "." / "picture.tpi").string(),
        (dir.path() / "hard-link.tpi").string(),
        (dir.path() / "sym-link.tpi").string(),
    };
    for (const std::string& target : targets) {
        const ViewerResult run = view({"ega", picture.string()}, {{"TRIPLANE_TRACE", target}});
        EXPECT_EQ(run.process.exit_code, 8) << target;
        EXPECT_FALSE(run.snapshot) << target;
        // Opening a trace for writing usually empties the file, so the picture has to be
        // recognised before that happens; the comparison of its bytes would show the loss.
        EXPECT_EQ(read_file(picture), file) << target;
    }
}

}  // namespace
}  // namespace triplane::testing
