// When the terminal output paints: the blank screen of the mode set is not painted on its own;
// the first frame shows rows, and a file without rows still shows its cleared screen at the key
// wait. The terminal's answers to the start-up questions may come while the picture is read.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "pty_run.hpp"
#include "support/picture_file.hpp"
#include "support/process.hpp"

namespace triplane::testing {
namespace {

constexpr std::string_view enter_picture_screen = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
// Cancels any half-sent image as the picture screen is left.
constexpr std::string_view leaving = "\x18\x1b\\";

// The frames painted between entering the picture screen and leaving it: each begins by moving
// the cursor to the picture's first row, the first thing painted.
std::vector<std::string> painted_frames(const std::string& output) {
    const std::size_t entered = output.find(enter_picture_screen);
    if (entered == std::string::npos) {
        return {};
    }
    const std::size_t start = entered + enter_picture_screen.size();
    const std::size_t end = output.find(leaving, start);
    const std::string shown = output.substr(start, end == std::string::npos ? end : end - start);
    const std::size_t move_end = shown.find('H');
    if (shown.rfind("\x1b[", 0) != 0 || move_end == std::string::npos) {
        return {};
    }
    const std::string first_move = shown.substr(0, move_end + 1);
    std::vector<std::string> frames;
    for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t next = shown.find(first_move, at + first_move.size());
        frames.push_back(shown.substr(at, next == std::string::npos ? next : next - at));
        at = next;
    }
    return frames;
}

// The frames of one run, with a key typed as soon as the picture screen is up.
std::vector<std::string> frames_of_run(const std::filesystem::path& picture) {
    PtyRun run{{triplane_binary(), "ega", picture.string()},
               {{"TRIPLANE_OUTPUT", "terminal"}, {"TERM", "xterm-256color"}}};
    EXPECT_TRUE(run.wait_for_output(enter_picture_screen));
    run.type("q");
    const ProcessResult result = run.wait();
    EXPECT_EQ(result.exit_code, 0);
    return painted_frames(run.output());
}

TEST(TerminalPaint, TheFirstFrameShowsRowsAndAFileWithoutRowsShowsTheClearedScreen) {
    TempDir dir;
    const auto empty = dir.path() / "empty.tpi";
    write_file(empty, picture_file(640, 0, {}));
    const std::vector<std::string> cleared = frames_of_run(empty);
    ASSERT_EQ(cleared.size(), 1U) << "the cleared screen is painted once, at the key wait";

    const auto bright = dir.path() / "bright.tpi";
    write_file(bright, encoded_picture(640, 350, [](int x, int /*y*/) { return 4 + x / 160; }));
    const std::vector<std::string> frames = frames_of_run(bright);
    ASSERT_FALSE(frames.empty());
    EXPECT_NE(frames.front(), cleared.front()) << "the first frame is the still-black screen";
}

// The questions go out and the picture screen comes up without waiting for the answers; answers
// that come after it still choose how the picture is painted, and are not taken for keys.
TEST(TerminalPaint, AnswersThatComeWhileThePictureIsReadChooseThePainter) {
    TempDir dir;
    const auto bright = dir.path() / "bright.tpi";
    write_file(bright, encoded_picture(640, 350, [](int x, int /*y*/) { return 4 + x / 160; }));
    PtyRun run{{triplane_binary(), "ega", bright.string()},
               {{"TRIPLANE_OUTPUT", "terminal"}, {"TERM", "xterm-256color"}}};
    ASSERT_TRUE(run.wait_for_output(enter_picture_screen)) << run.output();
    // Cells of 10 x 20 pixels (this terminal's size has no pixels), then sixel among the
    // device attributes.
    run.type("\x1b[6;20;10t\x1b[?62;4c");
    const std::size_t entered = run.output().find(enter_picture_screen);
    EXPECT_TRUE(run.wait_for_output("\x1bPq")) << "no sixel image after the answers";
    run.type("q");
    const ProcessResult result = run.wait();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(run.output().find("\x1bPq", entered), std::string::npos);
}

}  // namespace
}  // namespace triplane::testing
