// Every kind of fault, and every warning, found with its row and byte offset: info reports it,
// whole-picture to-png refuses the file without writing anything, --salvage writes what it can.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "convert_run.hpp"
#include "image/run_byte.hpp"
#include "platform/video_modes.hpp"
#include "support/picture_file.hpp"
#include "support/png_reader.hpp"

namespace triplane::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A run starts with one byte that holds its kind and length. A fill needs nothing more, while a
// literal_run is followed by as many bytes as its length.
std::uint8_t run(run_kind kind, int length) {
    return make_run_byte(kind, static_cast<std::uint16_t>(length));
}

// Takes a by value, so the caller's piece stays as it was; the cases use this to put a damaged
// record after a sound file.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Width 16: two bytes a plane, six a row.
const Bytes sound_row{run(run_kind::fill_ones, 6)};

// size must not be beyond the end of the file, since the iterator range is not checked.
Bytes cut(const Bytes& file, std::size_t size) { return Bytes(file.begin(), file.begin() + static_cast<long>(size)); }

struct FindingCase {
    const char* name;
    Bytes file;
    const char* kind;
    // Empty for a fault in the header, which belongs to no row.
    std::optional<int> row;
    // Counted from the start of the file. For a fault in a row it is where that row's record
    // starts, even when the file breaks off further on.
    std::size_t offset;
    const char* message;  // what to-png and info say, after "row N (byte X): "
};

// The header takes 522 bytes and the record of a sound_row 3, two for its length and one for the
// run, so row 1 starts at 522 + 3 = 525 and row 2 at 528.
std::vector<FindingCase> fault_cases() {
    // Cut at 528, the file ends right before row 2's length; cut at 529, it keeps one of the two
    // length bytes. Both are reported at 528.
    const Bytes three_rows = picture_file(16, 3, {sound_row, sound_row, sound_row});
    // The record really has its 2051 bytes, 2 of length and 2049 of runs, so nothing is missing
    // from the file and the length is what must be reported.
    const Bytes long_record = row_record(2051, Bytes(2049, run(run_kind::fill_zeros, 1)));
    // A record of 12 should have 12 - 2 = 10 bytes after its length. A length of 1 less those two
    // bytes is -1, or 65535 in sixteen bits, and that many bytes follow, so the file is not short
    // for that reading either. A literal_run of 6 needs 1 + 6 = 7 bytes. At width 5281 a plane
    // takes 662 bytes and a row 1986, which 32 runs of 64, 2048 bytes, cover.
    return {
        {"HeaderCutShort", Bytes(100, 0), "truncated_header", std::nullopt, 100,
         "the file ends inside its 522-byte header, after 100 bytes"},
        {"EndsBeforeALength", cut(three_rows, 528), "truncated_length", 2, 528,
         "the file ends before the length of row 2"},
        {"EndsInsideALength", cut(three_rows, 529), "truncated_length", 2, 528,
         "the file ends inside the length of row 2"},
        {"EndsInsideARecord", concat(picture_file(16, 2, {sound_row}), row_record(12, {1, 2, 3})),
         "truncated_record", 1, 525,
         "the file ends inside the record, which should hold 10 bytes but has 3"},
        {"RecordLengthAboveRange", concat(picture_file(16, 2, {sound_row}), long_record),
         "record_length", 1, 525, "the record length 2051 is outside 2 to 2050"},
        {"RecordLengthBelowRange",
         concat(picture_file(16, 2, {sound_row}), concat(row_record(1, {}), Bytes(65535, 0xC5))),
         "record_length", 1, 525, "the record length 1 is outside 2 to 2050"},
        {"RunsPastTheirRecord",
         picture_file(16, 2, {sound_row, {run(run_kind::literal_run, 6), 1, 2}}), "runs_overrun", 1,
         525, "the record needs at least 7 bytes but holds 3"},
        {"WidthBeyond5280", picture_file(5281, 1, {Bytes(32, run(run_kind::fill_zeros, 64))}),
         "width", std::nullopt, 2, "the width 5281 is beyond 5280"},
    };
}

// Gives "row 1 (byte 525): ..." or, without a row, "byte 100: ...", the wording expected from both
// info and to-png.
std::string located(const FindingCase& c) {
    return (c.row ? "row " + std::to_string(*c.row) + " (byte " + std::to_string(c.offset) + ")"
                  : "byte " + std::to_string(c.offset)) +
           ": " + c.message;
}

class Fault : public ::testing::TestWithParam<FindingCase> {
protected:
    // Must stay before picture: members are initialised in the order of their declaration, and
    // picture calls dir.path().
    TempDir dir;
    fs::path picture = dir.path() / "picture.tpi";
    void SetUp() override { write_file(picture, GetParam().file); }
};

TEST_P(Fault, InfoReportsItWithRowAndOffset) {
    const FindingCase& c = GetParam();
    const ProcessResult run = convert({"info", "--json", picture.string()});
    EXPECT_EQ(run.exit_code, 1);
    const json report = json::parse(run.out);
    // Ends the test when there is no fault, since the next step reads element 0. Further faults in
    // the list are not compared.
    ASSERT_FALSE(report["faults"].empty());
    const json& first = report["faults"][0];
    EXPECT_EQ(first["kind"], c.kind);
    // A fault in the header must give null as its row, not a number such as 0.
    EXPECT_EQ(first["row"], c.row ? json(*c.row) : json(nullptr));
    EXPECT_EQ(first["offset"], c.offset);
    EXPECT_EQ(first["message"], c.message);

    const ProcessResult text = convert({"info", picture.string()});
    EXPECT_EQ(text.exit_code, 1);
    EXPECT_NE(text.out.find("  fault: " + located(c) + "\n"), std::string::npos) << text.out;
}

TEST_P(Fault, ToPngRefusesItAndWritesNothing) {
    const ProcessResult run = convert({"to-png", picture.string()});
    EXPECT_EQ(run.exit_code, 1);
    // Comparing the whole error output also rules out a second message.
    EXPECT_EQ(run.err, "triplane-convert: " + picture.string() + ": " + located(GetParam()) + ".\n");
    // Listing the folder, instead of looking for picture.png, also catches a partial or temporary
    // file under another name.
    EXPECT_EQ(names_under(dir.path()), std::vector<std::string>{"picture.tpi"});
}

// gtest takes only letters, digits and underscores in these names, and each must be unique, so the
// table's names have to keep to that.
INSTANTIATE_TEST_SUITE_P(Kinds, Fault, ::testing::ValuesIn(fault_cases()),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST(Warnings, LeftOverBytesAreHarmless) {
    TempDir dir;
    const fs::path picture = dir.path() / "picture.tpi";
    // The fill_zeros run alone gives the six bytes that a row of width 16 needs. The two 9s are
    // not wanted by any run, so the row is complete and earns a warning instead of a fault.
    write_file(picture, picture_file(16, 2, {sound_row, {run(run_kind::fill_zeros, 6), 9, 9}}));
    const ProcessResult info = convert({"info", "--json", picture.string()});
    EXPECT_EQ(info.exit_code, 0);
    const json report = json::parse(info.out);
    EXPECT_TRUE(report["faults"].empty());
    ASSERT_EQ(report["warnings"].size(), 1u);
    EXPECT_EQ(report["warnings"][0]["kind"], "left_over");
    EXPECT_EQ(report["warnings"][0]["row"], 1);
    EXPECT_EQ(report["warnings"][0]["offset"], 525);

    const ProcessResult png = convert({"to-png", picture.string()});
    EXPECT_EQ(png.exit_code, 0);
    EXPECT_NE(png.err.find("warning: row 1 (byte 525): 2 bytes are left over"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.path() / "picture.png"));
}

TEST(Warnings, NoRowsOrColumnsAreSoundButMakeNoPng) {
    struct Case {
        Bytes file;
        const char* kind;
        const char* refusal;
    };
    // The height is signed, so -2 is a case of its own and counts as no rows. At width 0 a row
    // needs no bytes, and its record is just the two-byte length.
    for (const Case& c : {Case{picture_file(16, 0, {}), "no_rows", "has no rows (its height is 0)"},
                          Case{picture_file(16, -2, {}), "no_rows", "has no rows (its height is -2)"},
                          Case{picture_file(0, 2, {{}, {}}), "no_columns", "has no columns (its width is 0)"}}) {
        SCOPED_TRACE(c.refusal);
        TempDir dir;
        const fs::path picture = dir.path() / "picture.tpi";
        write_file(picture, c.file);
        const ProcessResult info = convert({"info", "--json", picture.string()});
        EXPECT_EQ(info.exit_code, 0);
        const json report = json::parse(info.out);
        EXPECT_EQ(report["warnings"][0]["kind"], c.kind);
        EXPECT_EQ(report["viewer"]["colour"]["exit_code"], 0);

        const ProcessResult png = convert({"to-png", picture.string()});
        // PNG has no pictures of zero width or height, so to-png must fail here although info
        // finds the file sound.
        EXPECT_EQ(png.exit_code, 1);
        EXPECT_EQ(png.err, "triplane-convert: " + picture.string() + ": " + c.refusal + ".\n");
        EXPECT_EQ(names_under(dir.path()), std::vector<std::string>{"picture.tpi"});
    }
}

TEST(Info, TellsWhatTheViewerDoesOnEachDisplay) {
    TempDir dir;
    const fs::path picture = dir.path() / "picture.tpi";
    // 300 rows, the file ending inside row 250's length: the monochrome display draws 200 rows
    // and waits; the colour display ends with 8.
    const Bytes whole = encoded_picture(16, 300, [](int x, int y) { return (x + y) % 8; });
    // The offset is where row 250's two-byte length starts, and the + 1 keeps one of those bytes.
    // Rows 0 to 249 are whole, which makes 250 present.
    write_file(picture, cut(whole, picture_file_offset_of_row(whole, 250) + 1));
    const ProcessResult run = convert({"info", "--json", picture.string()});
    // The exit code of info tells of the fault in the file; the viewer's codes are values in the
    // report and differ by display.
    EXPECT_EQ(run.exit_code, 1);
    const json report = json::parse(run.out);
    EXPECT_EQ(report["rows_announced"], 300);
    EXPECT_EQ(report["rows_present"], 250);
    EXPECT_EQ(report["rows_drawn"]["colour"], 250);
    EXPECT_EQ(report["rows_drawn"]["monochrome"], 200);
    EXPECT_EQ(report["viewer"]["colour"]["exit_code"], 8);
    EXPECT_EQ(report["viewer"]["colour"]["reason"],
              "ends with code 8: the file ends inside the length of row 250");
    EXPECT_EQ(report["viewer"]["monochrome"]["exit_code"], 0);
    EXPECT_EQ(report["viewer"]["monochrome"]["reason"], "shows 200 rows, then waits for a key");
}

TEST(Info, ReportsThePackedSizeAgainstTheSmallestCoding) {
    struct Case {
        const char* name;
        Bytes file;
        std::uint64_t packed;
        std::uint64_t optimal;
        const char* text;  // the packed line
    };
    // Written as a literal, six zeros take 1 + 6 bytes plus 2 for the length, 9 in all; a single
    // fill_zeros run would make the record 3.
    const Bytes six_zeros_literal{run(run_kind::literal_run, 6), 0, 0, 0, 0, 0, 0};
    const Bytes left_over{run(run_kind::fill_zeros, 6), 9, 9};
    const Bytes runs_overrun{run(run_kind::literal_run, 6), 1, 2};
    // A row is 6 raw bytes, so three rows are 18: 17 / 18 is 94.4%, and (17 - 9) / 9 is 88.9%. The
    // damaged file has records of 3 and 5 bytes, 8 / 12 is 66.7%, and the 5 count in both totals.
    // Without rows there is no raw size to divide by, so no percentage is expected.
    const Case cases[] = {
        // Records of 3, 9 and 5 bytes; each row takes 3 in the fewest bytes.
        {"sound rows coded longer", picture_file(16, 3, {sound_row, six_zeros_literal, left_over}),
         17, 9,
         "packed 17 bytes, raw 18 bytes (94.4%); the smallest coding takes 9 bytes (this file is "
         "88.9% larger)"},
        // A damaged row counts as it stands.
        {"a damaged row", picture_file(16, 2, {sound_row, runs_overrun}), 8, 8,
         "packed 8 bytes, raw 12 bytes (66.7%); the smallest coding takes 8 bytes, as this file "
         "does"},
        {"no rows", picture_file(16, 0, {}), 0, 0,
         "packed 0 bytes, raw 0 bytes; the smallest coding takes 0 bytes, as this file does"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path picture = dir.path() / "picture.tpi";
        write_file(picture, c.file);
        const json report = json::parse(convert({"info", "--json", picture.string()}).out);
        EXPECT_EQ(report["packed_bytes"], c.packed);
        EXPECT_EQ(report["optimal_packed_bytes"], c.optimal);
        const ProcessResult text = convert({"info", picture.string()});
        // The newlines on both sides make this match a whole line, so a percentage too many or too
        // few fails.
        EXPECT_NE(text.out.find(std::string{"\n  "} + c.text + "\n"), std::string::npos) << text.out;
    }
}

TEST(Info, FindsOurOwnPicturesCodedInTheFewestBytes) {
    TempDir dir;
    const fs::path picture = dir.path() / "picture.tpi";
    const Bytes file = encoded_picture(300, 40, [](int x, int y) { return (x / 3 + y * y) % 8; });
    write_file(picture, file);
    const json report = json::parse(convert({"info", "--json", picture.string()}).out);
    // Everything after the 522-byte header is records, length bytes included, and that is what the
    // packed size counts.
    EXPECT_EQ(report["packed_bytes"], file.size() - 522);
    EXPECT_EQ(report["optimal_packed_bytes"], report["packed_bytes"]);
}

TEST(Salvage, WritesWhatCanBeReadAndStillFails) {
    TempDir dir;
    const fs::path picture = dir.path() / "picture.tpi";
    const fs::path png = dir.path() / "picture.png";
    // Row 1 holds its first plane's two bytes only; rows 2 and 3 are missing.
    const Bytes row1{run(run_kind::fill_ones, 2), run(run_kind::literal_run, 4), 0xFF};
    // Row 1's runs need 1 + 1 + 4 = 6 bytes and 3 are there. Its record takes 2 + 3 = 5 bytes, so
    // row 2 would start at 525 + 5 = 530, where the file ends although the height says 4.
    write_file(picture, picture_file(16, 4, {sound_row, row1}));
    const ProcessResult run = convert({"to-png", "--salvage", picture.string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("row 1 (byte 525): the record needs at least 6 bytes but holds 3"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("row 2 (byte 530): the file ends before the length of row 2"),
              std::string::npos);
    const auto pixels = read_png(png);
    ASSERT_TRUE(pixels);
    const platform::Rgb8 white = platform::standard_palette[15];
    const std::array<std::uint8_t, 3> bright{white.red, white.green, white.blue};
    const std::array<std::uint8_t, 3> black{0, 0, 0};
    // A pixel needs a bit from each of the three planes. Row 0 has them all set, which is value 7,
    // white; row 1 never gets its third plane, so it is expected black like the two missing rows.
    for (std::uint32_t x = 0; x < 16; ++x) {
        EXPECT_EQ(pixels->at(x, 0), bright);
        EXPECT_EQ(pixels->at(x, 1), black);
        EXPECT_EQ(pixels->at(x, 2), black);
        EXPECT_EQ(pixels->at(x, 3), black);
    }
}

// A row cut inside its last plane keeps the whole bytes it has: with 21 pixels (4 bytes a plane)
// and the third plane's first byte there, pixels 0-7 are white and 8-20 missing, on both
// displays, across a byte the pixels only partly fill.
TEST(Salvage, ARowCutInItsLastPlaneKeepsTheWholeBytesItHas) {
    // The first run fills two planes of 4 bytes, the second the third plane's first byte. The
    // literal_run wants three bytes and has one: that 0xFF would stand for pixels 8-15, yet they
    // are expected black, so a run cut short adds nothing.
    const Bytes cut_row{run(run_kind::fill_ones, 8), run(run_kind::fill_ones, 1),
                        run(run_kind::literal_run, 3), 0xFF};
    for (const char* display : {"colour", "mono"}) {
        TempDir dir;
        const fs::path picture = dir.path() / "picture.tpi";
        const fs::path png = dir.path() / "picture.png";
        write_file(picture, picture_file(21, 1, {cut_row}));
        const ProcessResult run = convert({"to-png", "--salvage", "--display", display, picture.string()});
        EXPECT_EQ(run.exit_code, 1) << display;
        const auto pixels = read_png(png);
        ASSERT_TRUE(pixels) << display;
        const platform::Rgb8 white = platform::standard_palette[15];
        const std::array<std::uint8_t, 3> bright{white.red, white.green, white.blue};
        const std::array<std::uint8_t, 3> black{0, 0, 0};
        for (std::uint32_t x = 0; x < 21; ++x) {
            EXPECT_EQ(pixels->at(x, 0), x < 8 ? bright : black) << display << " pixel " << x;
        }
    }
}

}  // namespace
}  // namespace triplane::testing
