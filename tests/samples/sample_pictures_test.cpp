// The committed sample pictures: what the generator makes now, byte for byte, and what the
// viewer shows of them.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "picture_check.hpp"
#include "picture_writer.hpp"
#include "sample_pictures.hpp"
#include "support/png_reader.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using triplane::samples::SampleCanvas;
using triplane::samples::sample_pictures;

// The macro is expected to come from the build as a string holding the directory's path.
const fs::path examples_dir{TRIPLANE_EXAMPLES_DIR};

// The generator runs as a process of its own, so its exit code and both output streams can be
// checked. The binary's path goes first, ahead of the arguments.
triplane::testing::ProcessResult run_generator(std::vector<std::string> arguments) {
    triplane::testing::ProcessOptions options;
    options.args = {MAKE_SAMPLES_BINARY};
    options.args.insert(options.args.end(), arguments.begin(), arguments.end());
    return triplane::testing::run_process(options);
}

// When one file is the start of the other, the index is the shorter size: {1, 2, 3} against {1, 2}
// reports byte 2.
std::string first_difference(const std::vector<std::uint8_t>& a,
                             const std::vector<std::uint8_t>& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(i);
}

TEST(SamplePictures, CommittedFilesAreWhatTheGeneratorMakesNow) {
    for (const auto& sample : sample_pictures()) {
        const fs::path path = examples_dir / sample.file_name;
        const SampleCanvas canvas = sample.make();
        const auto committed = triplane::testing::read_file(path);
        const auto generated = triplane::samples::picture_bytes(canvas);
        // Comparing inside EXPECT_TRUE keeps the test framework from printing the byte vectors;
        // the message gives the sizes and the first difference instead.
        EXPECT_TRUE(committed == generated)
            << path << " is stale (" << first_difference(committed, generated)
            << "); rebuild it with: cmake --build <build dir> --target samples";
        // The committed bytes are decoded as well, since a fault in the writer could be in both
        // files and leave them equal.
        EXPECT_TRUE(triplane::samples::testing::decodes_to(committed, canvas)) << path;
    }
}

TEST(SamplePictures, TestCardFillsTheColourScreenAndTheOtherOverflowsIt) {
    const SampleCanvas card = triplane::samples::make_test_card();
    EXPECT_EQ(card.width(), 640);
    EXPECT_EQ(card.height(), 350);
    const SampleCanvas oversize = triplane::samples::make_oversize_picture();
    // Being larger both ways, this picture makes the viewer cut at the right edge and at the
    // bottom.
    EXPECT_GT(oversize.width(), 640);
    EXPECT_GT(oversize.height(), 350);
}

TEST(SamplePictures, GeneratorWritesEachSampleAndSaysSo) {
    triplane::testing::TempDir directory;
    const auto result = run_generator({directory.path().string()});
    // After a failed run the written files may not exist, so the test stops here and shows the
    // error text.
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::string expected_out;
    for (const auto& sample : sample_pictures()) {
        const fs::path written = directory.path() / sample.file_name;
        const SampleCanvas canvas = sample.make();
        // The lines are joined in the order of sample_pictures(), so the generator has to write
        // and report its files in that order, and print nothing else.
        expected_out += "Wrote " + written.string() + " (" + std::to_string(canvas.width()) +
                        "x" + std::to_string(canvas.height()) + ").\n";
        // The files are compared with the committed ones, so the program itself is checked along
        // with the functions it is built on.
        EXPECT_TRUE(triplane::testing::read_file(written) ==
                    triplane::testing::read_file(examples_dir / sample.file_name))
            << sample.file_name;
    }
    EXPECT_EQ(result.out, expected_out);
}

TEST(SamplePictures, GeneratorFailsWithAMessageAndExitCode1) {
    triplane::testing::TempDir directory;
    const std::string missing = (directory.path() / "missing").string();
    // Without a directory the program must explain its usage on the error stream.
    const auto no_directory = run_generator({});
    EXPECT_EQ(no_directory.exit_code, 1);
    EXPECT_NE(no_directory.err.find("Usage: make-samples DIR"), std::string::npos)
        << no_directory.err;

    const auto missing_directory = run_generator({missing});
    EXPECT_EQ(missing_directory.exit_code, 1);
    // The first write already fails, so no "Wrote" line may have been printed.
    EXPECT_EQ(missing_directory.out, "");
    // The test card is the file the generator is expected to try first; moving it in the list
    // changes this message.
    EXPECT_NE(missing_directory.err.find("Could not write " + missing + "/testcard.tpi"),
              std::string::npos)
        << missing_directory.err;
}

// The viewer shows each sample as drawn: on the colour display value v as colour 8 + v, on
// the monochrome display only 7 lit; both cut at the screen's edges.
struct ShownOn {
    // The word is passed to the viewer as its first argument, ahead of the picture's path, and
    // selects the display.
    const char* mode_word;
    int screen_width;
    int screen_height;
};

TEST(SamplePictures, ViewerShowsEachSampleAsDrawn) {
    // Indexed by pixel value, each bit raising a channel from 85 to 255: 1 blue, 2 green, 4 red.
    // Value 5 is therefore {255, 85, 255}.
    constexpr std::array<std::array<std::uint8_t, 3>, 8> colours{{{85, 85, 85},
                                                                  {85, 85, 255},
                                                                  {85, 255, 85},
                                                                  {85, 255, 255},
                                                                  {255, 85, 85},
                                                                  {255, 85, 255},
                                                                  {255, 255, 85},
                                                                  {255, 255, 255}}};
    constexpr std::array<std::uint8_t, 3> black{0, 0, 0};
    // The height also tells the two displays apart below: 350 lines means colour, so another
    // 350-line entry would be checked against the colour table.
    constexpr ShownOn displays[] = {{"ega", 640, 350}, {"cga", 640, 200}};
    triplane::testing::TempDir directory;
    for (const auto& sample : sample_pictures()) {
        const SampleCanvas canvas = sample.make();
        for (const ShownOn& display : displays) {
            const fs::path snapshot = directory.path() / "screen.png";
            triplane::testing::ProcessOptions options;
            options.args = {triplane::testing::triplane_binary(), display.mode_word,
                            (examples_dir / sample.file_name).string()};
            // The viewer is told through its environment to run headless and where to save its
            // screen.
            options.env = {{"TRIPLANE_OUTPUT", "headless"}, {"TRIPLANE_SNAPSHOT", snapshot.string()}};
            const auto result = triplane::testing::run_process(options);
            ASSERT_EQ(result.exit_code, 0) << sample.file_name << " " << display.mode_word;
            const auto screen = triplane::testing::read_png(snapshot);
            ASSERT_TRUE(screen.has_value());
            // The sizes are settled before the loop, which reads the snapshot at every position of
            // the display.
            ASSERT_EQ(screen->width, std::uint32_t(display.screen_width));
            ASSERT_EQ(screen->height, std::uint32_t(display.screen_height));
            int wrong = 0;
            for (int y = 0; y < display.screen_height; ++y) {
                for (int x = 0; x < display.screen_width; ++x) {
                    // Outside the picture canvas.at() would throw, so -1 stands for the bare
                    // screen. It has to differ from 0, which the colour display shows as dark grey
                    // and not as black.
                    const int value = x < canvas.width() && y < canvas.height() ? canvas.at(x, y)
                                                                                : -1;
                    const auto expected =
                        value < 0 ? black
                        : display.screen_height == 350
                            ? colours[static_cast<std::size_t>(value)]
                            : (value == 7 ? colours[7] : black);
                    // Value 3 should be {85, 255, 255} on the colour display and black on the
                    // other, where 7 alone is lit.
                    if (screen->at(std::uint32_t(x), std::uint32_t(y)) == expected) {
                        continue;
                    }
                    // Each wrong pixel is counted even after the messages stop, so the check after
                    // the loops reports the full number.
                    if (++wrong <= 4) {  // a few examples, not thousands
                        ADD_FAILURE() << sample.file_name << " on " << display.mode_word
                                      << ": pixel " << x << "," << y << " differs";
                    }
                }
            }
            EXPECT_EQ(wrong, 0) << sample.file_name << " on " << display.mode_word;
        }
    }
}

}  // namespace
