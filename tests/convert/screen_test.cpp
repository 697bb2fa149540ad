// to-png --screen gives the bytes of the viewer's own snapshot, a palette PNG, for sound files
// and damaged ones, stale buffers and all; only where the viewer ends with 8 does it fail.

#include <gtest/gtest.h>

#include "convert_run.hpp"
#include "image/run_byte.hpp"
#include "support/picture_file.hpp"

namespace triplane::testing {
namespace {

namespace fs = std::filesystem;

std::uint8_t run(run_kind kind, int length) {
    return make_run_byte(kind, static_cast<std::uint16_t>(length));
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes header_only(std::uint16_t width, std::int16_t height) { return picture_file(width, height, {}); }

struct ScreenCase {
    const char* name;
    Bytes file;
};

std::vector<ScreenCase> screen_cases() {
    // Row 0 spells out its six bytes; row 1's record is empty, so its runs decode what row 0
    // left in the viewer's buffer.
    const Bytes literal_row{run(run_kind::literal_run, 6), 0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F};
    return {
        {"Sound", encoded_picture(700, 400, [](int x, int y) { return (x / 3 + y) % 8; })},
        {"StaleBufferOfAnEmptyRecord", picture_file(16, 2, {literal_row, {}})},
        {"LastRowCutShort",
         concat(picture_file(16, 2, {literal_row}), row_record(8, {run(run_kind::fill_zeros, 2)}))},
        {"RecordLengthZero", concat(header_only(16, 1), row_record(0, literal_row))},
        {"RunsPastTheirRecord",
         picture_file(16, 2, {literal_row, {run(run_kind::literal_run, 6), 0xFF}})},
        {"NoColumns", picture_file(0, 3, {{}, {}, {}})},
        {"NoRows", header_only(40, 0)},
        {"NegativeHeight", header_only(40, -3)},
        {"HeaderCutShort", Bytes{0, 0, 40}},
        {"EndsAfterTheScreensRows",
         concat(encoded_picture(8, 350, [](int x, int y) { return (x + y) % 8; }),
                Bytes{0x00})},
    };
}

struct Display {
    const char* mode;     // the viewer's
    const char* display;  // the converter's
    const char* adapter;
    int bit_depth;  // of the palette PNG: four planes take 4 bits a pixel, one plane 1
};

const Display displays[] = {
    {"ega", "colour", "vga", 4}, {"ega", "colour", "cga", 1}, {"cga", "mono", "vga", 1}};

class ScreenMatchesSnapshot : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenMatchesSnapshot, ByteForByte) {
    TempDir dir;
    const fs::path picture = dir.path() / "picture.tpi";
    write_file(picture, GetParam().file);
    for (const Display& d : displays) {
        SCOPED_TRACE(std::string{d.display} + " on " + d.adapter);
        const fs::path snapshot = dir.path() / "snapshot.png";
        const fs::path screen = dir.path() / "screen.png";
        fs::remove(snapshot);
        fs::remove(screen);
        const ProcessResult viewer = run_process(
            {{triplane_binary(), d.mode, picture.string()},
             {{"TRIPLANE_OUTPUT", "headless"}, {"TRIPLANE_SNAPSHOT", snapshot.string()},
              {"TRIPLANE_ADAPTER", d.adapter}}});
        ASSERT_EQ(viewer.exit_code, 0);
        const ProcessResult run = convert({"to-png", "--screen", "--display", d.display, "--adapter",
                                           d.adapter, picture.string(), "-o", screen.string()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(read_file(screen), read_file(snapshot));
        const std::optional<PngHeader> header = png_header(snapshot);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->colour_type, 3);
        EXPECT_EQ(header->bit_depth, d.bit_depth);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ScreenMatchesSnapshot, ::testing::ValuesIn(screen_cases()),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST(Screen, FaultsAreWarningsOfASoundRun) {
    TempDir dir;
    const fs::path picture = dir.path() / "picture.tpi";
    write_file(picture, picture_file(16, 1, {{run(run_kind::fill_zeros, 2)}}));
    const ProcessResult run = convert({"to-png", "--screen", picture.string()});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.err.find("warning: row 0 (byte 522): the record needs at least 2 bytes but holds 1"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::exists(dir.path() / "picture.png"));
}

// The file ends inside the length of row 2, or inside the record of row 1 so that the length
// of row 2 is missing: either way the viewer ends with 8 at row 2, and so does --screen.
TEST(Screen, WhereTheViewerEndsWithEightNothingIsWritten) {
    const Bytes file = encoded_picture(16, 5, [](int x, int) { return x % 8; });
    struct Case {
        const char* name;
        std::size_t cut;
        const char* reason;
    };
    for (const Case& c : {Case{"inside a length", picture_file_offset_of_row(file, 2) + 1,
                               "the file ends inside the length of row 2"},
                          Case{"inside a record", picture_file_offset_of_row(file, 2) - 1,
                               "the file ends before the length of row 2"}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path picture = dir.path() / "picture.tpi";
        write_file(picture, Bytes(file.begin(), file.begin() + static_cast<long>(c.cut)));
        const ProcessResult viewer = run_process(
            {{triplane_binary(), "ega", picture.string()}, {{"TRIPLANE_OUTPUT", "headless"}}});
        ASSERT_EQ(viewer.exit_code, 8);
        const ProcessResult run = convert({"to-png", "--screen", picture.string()});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(run.err.find(std::string{"the viewer ends with code 8: "} + c.reason),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(names_under(dir.path()), std::vector<std::string>{"picture.tpi"});
        const ProcessResult info = convert({"info", picture.string()});
        EXPECT_NE(info.out.find(std::string{"ends with code 8: "} + c.reason), std::string::npos)
            << info.out;
    }
}

}  // namespace
}  // namespace triplane::testing
