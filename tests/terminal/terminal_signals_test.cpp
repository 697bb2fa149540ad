// Signals against the terminal output, on a pseudo-terminal that answers none of the viewer's
// questions: whatever ends the run, the line modes and the shell's screen come back, and the run
// ends by that signal or, where the failure is the viewer's own, with code 8.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "pty_run.hpp"
#include "support/picture_file.hpp"
#include "support/process.hpp"
#include "support/x_server.hpp"

namespace triplane::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view enter_alternate_screen = "\x1b[?1049h";
constexpr std::string_view leave_alternate_screen = "\x1b[?1049l";
// The last of the terminal's start-up questions: device attributes.
constexpr std::string_view last_question = "\x1b[c";

class SignalsOnATerminal : public ::testing::Test {
protected:
    void SetUp() override {
        picture_ = dir_.path() / "bands.tpi";
        write_file(picture_, encoded_picture(640, 350, [](int x, int /*y*/) { return x / 80; }));
    }

    std::vector<std::pair<std::string, std::string>> terminal_env() const {
        return {{"TRIPLANE_OUTPUT", "terminal"}, {"TERM", "xterm-256color"}};
    }

    std::vector<std::string> viewer_args() const {
        return {triplane_binary(), "ega", picture_.string()};
    }

    // The modes are the shell's again, and the screen, if it was switched, is switched back.
    static void expect_terminal_back(const PtyRun& run) {
        EXPECT_TRUE(same_line_modes(run.modes_now(), run.modes_at_start()));
        const std::size_t entered = run.output().rfind(enter_alternate_screen);
        if (entered != std::string::npos) {
            EXPECT_NE(run.output().find(leave_alternate_screen, entered), std::string::npos);
        }
    }

    TempDir dir_;
    std::filesystem::path picture_;
};

// The terminal is asked what it can show with its line modes already changed; this one never
// answers, so the viewer is still waiting for replies when the signal comes.
TEST_F(SignalsOnATerminal, ASignalDuringTheStartUpQuestionsPutsTheLineModesBack) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        PtyRun run{viewer_args(), terminal_env()};
        ASSERT_TRUE(run.wait_for_output(last_question)) << run.output();
        run.send_signal(signal);
        const ProcessResult result = run.wait();
        EXPECT_EQ(result.signal, signal);
        expect_terminal_back(run);
    }
}

// Signals nobody thinks of when drawing a picture still end the run as they would any program,
// but only after the terminal is back.
TEST_F(SignalsOnATerminal, EveryEndingSignalRestoresTheTerminalFirst) {
    for (const int signal : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        // A trace of each run's own, so no earlier run's "wait_key" is taken for this one's.
        const std::filesystem::path trace = dir_.path() / ("trace-" + std::to_string(signal));
        std::vector<std::pair<std::string, std::string>> env = terminal_env();
        env.emplace_back("TRIPLANE_TRACE", trace.string());
        PtyRun run{viewer_args(), env};
        ASSERT_TRUE(poll_until([&] {
            run.wait_for_output("\x1b[", 20ms);
            return read_text(trace).find("wait_key") != std::string::npos;
        }));
        run.send_signal(signal);
        const ProcessResult result = run.wait();
        EXPECT_EQ(result.signal, signal);
        EXPECT_NE(result.out.find(enter_alternate_screen), std::string::npos);
        expect_terminal_back(run);
    }
}

// The trace's reader leaves while the terminal shows the picture: the failed write ends the run
// as a failure (8), through the same exit that puts the terminal back, not by SIGPIPE.
TEST_F(SignalsOnATerminal, ATraceWhoseReaderLeftEndsWithCode8AndTheTerminalBack) {
    const std::filesystem::path trace = dir_.path() / "trace.fifo";
    ASSERT_EQ(::mkfifo(trace.c_str(), 0600), 0);
    const int reader = ::open(trace.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // The pipe holds one page, far less than the run's trace, so the viewer can't have written
    // all of it when the reader leaves, however soon its lines come after the questions.
    ASSERT_GE(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
    std::vector<std::pair<std::string, std::string>> env = terminal_env();
    env.emplace_back("TRIPLANE_TRACE", trace.string());
    PtyRun run{viewer_args(), env};
    // The trace is open before the terminal is asked anything.
    ASSERT_TRUE(run.wait_for_output(last_question)) << run.output();
    ::close(reader);
    const ProcessResult result = run.wait();
    EXPECT_EQ(result.exit_code, 8);
    EXPECT_EQ(result.signal, 0) << strsignal(result.signal);
    expect_terminal_back(run);
}

// Started from a terminal, the window takes keys from that terminal too, with its line modes
// changed while the window shows. However the run ends, they are the shell's again.
TEST_F(SignalsOnATerminal, WhileTheWindowShowsEveryEndPutsTheTerminalsLineModesBack) {
#if !TRIPLANE_WINDOW_BUILT
    GTEST_SKIP() << "built without the window output";
#endif
    const XvfbServer server{1024, 768};
    const std::filesystem::path trace = dir_.path() / "trace";
    const std::filesystem::path cut_short = dir_.path() / "cut-short.tpi";
    std::vector<std::uint8_t> bytes = encoded_picture(640, 350, [](int x, int /*y*/) { return x / 80; });
    bytes.resize(bytes.size() / 2);
    write_file(cut_short, bytes);

    struct Ending {
        const char* what;
        int signal;     // sent once the window waits for its key; 0: a key is typed instead
        int exit_code;  // -1: ended by `signal`
        bool whole_picture;
    };
    for (const Ending& ending : {Ending{"a key typed in the terminal", 0, 0, true},
                                 Ending{"Ctrl-C", SIGINT, -1, true},
                                 Ending{"SIGTERM", SIGTERM, -1, true},
                                 Ending{"SIGHUP", SIGHUP, -1, true},
                                 Ending{"a picture that ends early", 0, 8, false}}) {
        SCOPED_TRACE(ending.what);
        std::filesystem::remove(trace);
        std::vector<std::pair<std::string, std::string>> env{{"TRIPLANE_OUTPUT", "window"},
                                                             {"TRIPLANE_TRACE", trace.string()},
                                                             {"TERM", "xterm-256color"},
                                                             {"DISPLAY", server.display()},
                                                             {"WAYLAND_DISPLAY", ""},
                                                             {"SDL_VIDEODRIVER", ""}};
#ifdef TRIPLANE_VIEWER_PRELOAD
        env.emplace_back("LD_PRELOAD", TRIPLANE_VIEWER_PRELOAD);
#endif
        PtyRun run{{triplane_binary(), "ega", ending.whole_picture ? picture_.string() : cut_short.string()},
                   env};
        if (ending.whole_picture) {
            ASSERT_TRUE(poll_until(
                [&] { return read_text(trace).find("wait_key") != std::string::npos; }));
            const termios waiting = run.modes_now();
            EXPECT_EQ(waiting.c_lflag & (ECHO | ICANON), 0U) << "the terminal still echoes";
            if (ending.signal != 0) {
                run.send_signal(ending.signal);
            } else {
                run.type("q");
            }
        }
        const ProcessResult result = run.wait();
        EXPECT_EQ(result.exit_code, ending.exit_code);
        EXPECT_EQ(result.signal, ending.exit_code == -1 ? ending.signal : 0);
        EXPECT_TRUE(same_line_modes(run.modes_now(), run.modes_at_start()));
        EXPECT_EQ(result.out, "") << "nothing is written to the terminal";
    }
}

}  // namespace
}  // namespace triplane::testing
