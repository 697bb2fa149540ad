// Little memory: under address-space limits from 8 MB to 256 MB, every run that gets as far as
// main ends with its normal result or cleanly where memory runs out. The viewer exits 8 with
// nothing printed and the terminal back; the converter says why in a sentence and exits 1.

#include <gtest/gtest.h>

#include <string>

#include "picture_writer.hpp"
#include "sample_pictures.hpp"
#include "support/process.hpp"
#if TRIPLANE_TERMINAL_BUILT
#include "terminal/pty_run.hpp"
#endif

namespace triplane::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The dynamic loader's own failure: the program never started.
bool never_reached_main(const std::string& err) {
    return err.find("error while loading shared libraries") != std::string::npos;
}

// prlimit sets the limit and then becomes the command, so the test process itself stays unlimited.
// For 8 the limit is 8 * 1024 * 1024 = 8388608 bytes; the LL keeps the product from being computed
// in int.
std::vector<std::string> limited(int megabytes, std::vector<std::string> command) {
    command.insert(command.begin(),
                   {"/usr/bin/prlimit", "--as=" + std::to_string(megabytes * 1024LL * 1024LL), "--"});
    return command;
}

class LittleMemory : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
#if TRIPLANE_SANITIZED
        // The skip returns from SetUp before the picture is written, and GoogleTest then leaves
        // out the test body.
        GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than any limit here";
#endif
        // Written by the test process, outside the limit, so the picture is whole however little
        // memory the program gets.
        samples::write_picture(samples::make_test_card(), picture_);
    }

    TempDir dir_;
    // Declared after dir_, since members are initialised in that order and this one needs the
    // folder.
    fs::path picture_ = dir_.path() / "testcard.tpi";
};

TEST_P(LittleMemory, TheViewerHeadlessShowsThePictureOrExits8Silently) {
    const fs::path snapshot = dir_.path() / "shot.png";
    const ProcessResult result = run_process(
        {limited(GetParam(), {triplane_binary(), "ega", picture_.string()}),
         {{"TRIPLANE_OUTPUT", "headless"}, {"TRIPLANE_SNAPSHOT", snapshot.string()}}});
    // A loader failure says nothing about the program, so it is sorted out before the exit code is
    // judged.
    if (never_reached_main(result.err)) {
        GTEST_SKIP() << result.err;
    }
    ASSERT_FALSE(result.timed_out);
    EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 8) << result.exit_code << result.err;
    EXPECT_EQ(result.err, "");
    // The snapshot and the exit code must agree: a run that ends with 8 leaves no file.
    EXPECT_EQ(fs::exists(snapshot), result.exit_code == 0);
}

TEST_P(LittleMemory, TheViewerOnATerminalShowsThePictureOrExits8WithTheTerminalBack) {
#if !TRIPLANE_TERMINAL_BUILT
    GTEST_SKIP() << "built without the terminal output";
#else
    const fs::path trace = dir_.path() / "trace";
    PtyRun run{limited(GetParam(), {triplane_binary(), "ega", picture_.string()}),
               {{"TRIPLANE_OUTPUT", "terminal"},
                {"TERM", "xterm-256color"},
                {"TRIPLANE_TRACE", trace.string()}}};
    // Waits until the trace shows the viewer waiting for a key or the loader has failed. A viewer
    // that ran out of memory earlier gives neither sign, so q is typed only once wait_key is in
    // the trace.
    poll_until([&] {
        run.wait_for_output("\x1b[never", 20ms);
        return read_text(trace).find("wait_key") != std::string::npos ||
               run.output().find("error while loading shared libraries") != std::string::npos;
    });
    if (read_text(trace).find("wait_key") != std::string::npos) {
        run.type("q");
    }
    const ProcessResult result = run.wait();
    // A terminal carries both streams, so the loader's message is looked for in out, not err.
    if (never_reached_main(result.out)) {
        GTEST_SKIP() << result.out;
    }
    ASSERT_FALSE(result.timed_out);
    EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 8) << result.exit_code;
    EXPECT_TRUE(same_line_modes(run.modes_now(), run.modes_at_start()));
    // The last two lack their first letter, so they match "Error" and "error", "Memory" and
    // "memory".
    for (const char* message : {"terminate called", "bad_alloc", "GLib", "CRITICAL", "WARNING",
                                "rror", "emory"}) {
        EXPECT_EQ(result.out.find(message), std::string::npos) << message << " in " << result.out;
    }
#endif
}

TEST_P(LittleMemory, TheConverterWritesThePngOrSaysMemoryRanOut) {
    const fs::path png = dir_.path() / "testcard.png";
    const ProcessResult result = run_process(
        {limited(GetParam(), {triplane_convert_binary(), "to-png", "-o", png.string(), picture_.string()}), {}});
    if (never_reached_main(result.err)) {
        GTEST_SKIP() << result.err;
    }
    ASSERT_FALSE(result.timed_out);
    if (result.exit_code == 0) {
        EXPECT_TRUE(fs::exists(png));
    } else {
        // Failure has to be of the reported kind: exit code 1, the word memory in the message, and
        // no half-written PNG under the output name.
        EXPECT_EQ(result.exit_code, 1) << result.err;
        EXPECT_NE(result.err.find("memory"), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(png));
    }
}

TEST_P(LittleMemory, TheConverterReportsThePictureOrSaysMemoryRanOut) {
    const ProcessResult result =
        run_process({limited(GetParam(), {triplane_convert_binary(), "info", picture_.string()}), {}});
    if (never_reached_main(result.err)) {
        GTEST_SKIP() << result.err;
    }
    ASSERT_FALSE(result.timed_out);
    if (result.exit_code == 0) {
        EXPECT_NE(result.out.find("testcard.tpi"), std::string::npos) << result.out;
    } else {
        EXPECT_EQ(result.exit_code, 1) << result.err;
        EXPECT_NE(result.err.find("memory"), std::string::npos) << result.err;
    }
}

// Every test above runs once per limit, each limit twice the one before.
INSTANTIATE_TEST_SUITE_P(Megabytes, LittleMemory, ::testing::Values(8, 16, 32, 64, 128, 256));

}  // namespace
}  // namespace triplane::testing
