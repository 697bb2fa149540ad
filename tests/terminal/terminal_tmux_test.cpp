// The viewer at a shell in tmux: the picture on the alternate screen, and the shell's screen,
// modes and prompt exactly as before after a key, Ctrl-C or Ctrl-Z.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "support/picture_file.hpp"
#include "support/process.hpp"
#include "tmux_session.hpp"

namespace triplane::testing {
namespace {

using namespace std::chrono_literals;

class ScopedSignalIgnore {
public:
    explicit ScopedSignalIgnore(int signal) : signal_(signal), previous_(std::signal(signal, SIG_IGN)) {}
    ~ScopedSignalIgnore() { std::signal(signal_, previous_); }
    ScopedSignalIgnore(const ScopedSignalIgnore&) = delete;
    ScopedSignalIgnore& operator=(const ScopedSignalIgnore&) = delete;

private:
    int signal_;
    void (*previous_)(int);
};

// Eight upright bands, one of each colour the colour mode shows (8 to 15).
Bytes band_picture() {
    return encoded_picture(640, 350, [](int x, int /*y*/) { return x / 80; });
}

const std::set<std::string> band_colours{
    "85;85;85",   "85;85;255",   "85;255;85",   "85;255;255",
    "255;85;85",  "255;85;255",  "255;255;85",  "255;255;255",
};

class ViewerInTmux : public ::testing::Test {
protected:
    ViewerInTmux() : tmux_(80, 24, "tmux-256color") {}

    // Sets the shell up and leaves a known screen with the prompt at its end.
    void SetUp() override {
        picture_ = dir_.path() / "bands.tpi";
        write_file(picture_, band_picture());
        tmux_.run("export TRIPLANE_OUTPUT=terminal T='" + triplane_binary() + "' P='" +
                  picture_.string() + "'; S0=$(stty -g)");
        // v shows a picture; r tells how the last command ended and whether the terminal's
        // modes are the shell's again.
        tmux_.run("v() { \"$T\" ega \"$1\"; }; r() { echo \"rc=$? $([ \"$(stty -g)\" = \"$S0\" ] "
                  "&& echo modes-kept || echo modes-changed)\"; }");
        tmux_.run("clear; printf 'first line\\nsecond line\\n'");
        ASSERT_TRUE(TmuxSession::wait_until([&] {
            return tmux_.lines() == std::vector<std::string>{"first line", "second line", "$"};
        }));
        shell_screen_ = tmux_.lines();
    }

    // The colours the pane's cells show, as "r;g;b".
    std::set<std::string> shown_colours() {
        const std::string screen = tmux_.screen_with_escapes();
        static const std::regex colour{"[34]8;2;(\\d+;\\d+;\\d+)"};
        std::set<std::string> colours;
        for (auto it = std::sregex_iterator(screen.begin(), screen.end(), colour);
             it != std::sregex_iterator(); ++it) {
            colours.insert((*it)[1]);
        }
        return colours;
    }

    bool picture_shown() {
        if (tmux_.pane_format("#{alternate_on}") != "1") {
            return false;
        }
        const std::set<std::string> colours = shown_colours();
        for (const std::string& band : band_colours) {
            if (colours.count(band) == 0) {
                return false;
            }
        }
        return true;
    }

    // The shell's screen as it was, then the command, its result line and a fresh prompt.
    void expect_shell_back(const std::string& command, const std::string& result,
                           const std::vector<std::string>& between = {}) {
        const std::string result_line = result + " modes-kept";
        ASSERT_TRUE(TmuxSession::wait_until([&] {
            const auto lines = tmux_.lines();
            return !lines.empty() && lines.back() == "$" && lines.size() >= 2 &&
                   lines[lines.size() - 2].rfind("rc=", 0) == 0;
        })) << ::testing::PrintToString(tmux_.lines());
        std::vector<std::string> expected = shell_screen_;
        expected.back() = "$ " + command;
        expected.insert(expected.end(), between.begin(), between.end());
        expected.push_back(result_line);
        expected.push_back("$");
        EXPECT_EQ(tmux_.lines(), expected);
        EXPECT_EQ(tmux_.pane_format("#{alternate_on} #{cursor_flag}"), "0 1");
    }

    TempDir dir_;
    std::filesystem::path picture_;
    TmuxSession tmux_;
    std::vector<std::string> shell_screen_;
};

// Each key ends the wait and leaves nothing behind: a plain key, an arrow and a function key
// (multi-byte sequences), a lone Esc (told apart by its timeout), and a paste.
TEST_F(ViewerInTmux, PictureInColourUntilOneKeyThenTheShellScreenExactlyAsBefore) {
    struct Key {
        const char* name;
        bool literal;
    };
    for (const Key key : {Key{"q", true}, Key{"Up", false}, Key{"F5", false},
                          Key{"Escape", false}, Key{"pasted words", true}}) {
        SCOPED_TRACE(key.name);
        tmux_.run("clear; printf 'first line\\nsecond line\\n'");
        ASSERT_TRUE(TmuxSession::wait_until([&] { return tmux_.lines() == shell_screen_; }));
        tmux_.run("v \"$P\"; r");
        ASSERT_TRUE(TmuxSession::wait_until([&] { return picture_shown(); }))
            << tmux_.screen_with_escapes();
        key.literal ? tmux_.type(key.name) : tmux_.press(key.name);
        expect_shell_back("v \"$P\"; r", "rc=0");
    }
}

// bash drops the rest of a command line whose job Ctrl-C ended, and marks it with an empty line.
TEST_F(ViewerInTmux, CtrlCEndsByTheSignalWithTheShellScreenBack) {
    tmux_.run("v \"$P\"");
    ASSERT_TRUE(TmuxSession::wait_until([&] { return picture_shown(); }));
    tmux_.press("C-c");
    ASSERT_TRUE(TmuxSession::wait_until([&] {
        const auto lines = tmux_.lines();
        return lines.size() == shell_screen_.size() + 2 && lines.back() == "$";
    })) << ::testing::PrintToString(tmux_.lines());
    tmux_.run("r");
    expect_shell_back("v \"$P\"", "rc=130", {"", "$ r"});
}

TEST_F(ViewerInTmux, CtrlZGivesTheShellBackAndFgThePicture) {
    tmux_.run("v \"$P\"; r");
    ASSERT_TRUE(TmuxSession::wait_until([&] { return picture_shown(); }));
    tmux_.press("C-z");
    ASSERT_TRUE(TmuxSession::wait_until([&] {
        const auto lines = tmux_.lines();
        return tmux_.pane_format("#{alternate_on} #{cursor_flag}") == "0 1" && !lines.empty() &&
               lines.back() == "$" && lines.size() >= 3 &&
               lines[lines.size() - 3].find("Stopped") != std::string::npos &&
               lines[lines.size() - 2] == "rc=148 modes-kept";
    })) << ::testing::PrintToString(tmux_.lines());
    tmux_.run("fg");
    ASSERT_TRUE(TmuxSession::wait_until([&] { return picture_shown(); }));
    tmux_.type("q");
    ASSERT_TRUE(TmuxSession::wait_until([&] {
        const auto lines = tmux_.lines();
        return lines.size() >= 2 && lines.back() == "$" && lines[lines.size() - 2] != "$ fg";
    })) << ::testing::PrintToString(tmux_.lines());
    tmux_.run("r");
    ASSERT_TRUE(TmuxSession::wait_until([&] {
        const auto lines = tmux_.lines();
        return lines.size() >= 2 && lines[lines.size() - 2] == "rc=0 modes-kept";
    })) << ::testing::PrintToString(tmux_.lines());
    EXPECT_EQ(tmux_.pane_format("#{alternate_on} #{cursor_flag}"), "0 1");
}

// The picture comes from a pipe that the test feeds, so keys can be typed mid-drawing: they are
// not echoed onto the picture, and the first of them ends the key wait as the keyboard buffer
// kept it.
TEST_F(ViewerInTmux, KeysTypedWhileDrawingAreNotEchoedAndCount) {
    const std::filesystem::path pipe_path = dir_.path() / "picture.pipe";
    ASSERT_EQ(::mkfifo(pipe_path.c_str(), 0600), 0);
    tmux_.run("v '" + pipe_path.string() + "'; r");
    int pipe_fd = -1;
    ASSERT_TRUE(TmuxSession::wait_until([&] {
        pipe_fd = ::open(pipe_path.c_str(), O_WRONLY | O_NONBLOCK);
        return pipe_fd >= 0;
    }));
    const Bytes picture = band_picture();
    const std::size_t first_part = 522 + 2000;  // the header and some rows
    ASSERT_EQ(::write(pipe_fd, picture.data(), first_part), static_cast<ssize_t>(first_part));
    ASSERT_TRUE(TmuxSession::wait_until([&] { return tmux_.pane_format("#{alternate_on}") == "1"; }));
    tmux_.type("x");
    std::this_thread::sleep_for(300ms);
    for (const std::string& line : tmux_.lines()) {
        EXPECT_EQ(line.find('x'), std::string::npos) << line;
    }
    EXPECT_EQ(tmux_.pane_format("#{alternate_on}"), "1");  // still drawing, still waiting
    ::fcntl(pipe_fd, F_SETFL, 0);
    const std::size_t rest = picture.size() - first_part;
    ASSERT_EQ(::write(pipe_fd, picture.data() + first_part, rest), static_cast<ssize_t>(rest));
    ::close(pipe_fd);
    expect_shell_back("v '" + pipe_path.string() + "'; r", "rc=0");
}

// The picture arrives through a pipe that pauses after 120 rows. In the pause the terminal is
// resized, or the viewer is stopped with Ctrl-Z and brought back with fg: the read of the picture
// goes on when the rest comes, the whole picture is drawn and a key ends the run with 0.
TEST_F(ViewerInTmux, AResizeOrAStopWhileThePictureIsArrivingDoesNotCutItShort) {
    // A viewer that gave up would close the pipe: the test's write fails instead of ending it.
    const ScopedSignalIgnore no_sigpipe{SIGPIPE};
    const Bytes picture = band_picture();
    const std::size_t first_part = picture_file_offset_of_row(picture, 120);
#if TRIPLANE_THREAD_CHECKED
    // The thread checker holds a signal back until the C library's read it interrupted returns,
    // so a Ctrl-Z during the pause would take effect only once the rest has come.
    const std::vector<std::string> interruptions{"resize"};
#else
    const std::vector<std::string> interruptions{"resize", "stop"};
#endif
    for (const std::string& interruption : interruptions) {
        SCOPED_TRACE(interruption);
        const std::filesystem::path pipe_path = dir_.path() / (interruption + ".pipe");
        ASSERT_EQ(::mkfifo(pipe_path.c_str(), 0600), 0);
        tmux_.run("clear; v '" + pipe_path.string() + "'; r");
        int pipe_fd = -1;
        ASSERT_TRUE(TmuxSession::wait_until([&] {
            pipe_fd = ::open(pipe_path.c_str(), O_WRONLY | O_NONBLOCK);
            return pipe_fd >= 0;
        }));
        ASSERT_EQ(::write(pipe_fd, picture.data(), first_part), static_cast<ssize_t>(first_part));
        // The pause: everything sent so far has been read, and the picture is up.
        ASSERT_TRUE(TmuxSession::wait_until([&] {
            int unread = -1;
            return ::ioctl(pipe_fd, FIONREAD, &unread) == 0 && unread == 0 &&
                   tmux_.pane_format("#{alternate_on}") == "1";
        }));
        if (interruption == "resize") {
            tmux_.resize(100, 30);
            ASSERT_TRUE(TmuxSession::wait_until(
                [&] { return tmux_.pane_format("#{pane_width}x#{pane_height}") == "100x30"; }));
        } else {
            tmux_.press("C-z");
            ASSERT_TRUE(TmuxSession::wait_until([&] {
                const auto lines = tmux_.lines();
                return tmux_.pane_format("#{alternate_on}") == "0" && !lines.empty() &&
                       lines.back() == "$";
            })) << ::testing::PrintToString(tmux_.lines());
            tmux_.run("fg");
            ASSERT_TRUE(TmuxSession::wait_until(
                [&] { return tmux_.pane_format("#{alternate_on}") == "1"; }));
        }
        ::fcntl(pipe_fd, F_SETFL, 0);
        const std::size_t rest = picture.size() - first_part;
        const ssize_t written = ::write(pipe_fd, picture.data() + first_part, rest);
        ::close(pipe_fd);
        EXPECT_EQ(written, static_cast<ssize_t>(rest)) << "the viewer stopped reading";
        ASSERT_TRUE(TmuxSession::wait_until([&] { return picture_shown(); }));
        tmux_.type("q");
        if (interruption == "stop") {
            // bash drops the rest of a command line whose job was stopped; ask again.
            ASSERT_TRUE(TmuxSession::wait_until([&] {
                const auto lines = tmux_.lines();
                return tmux_.pane_format("#{alternate_on}") == "0" && !lines.empty() &&
                       lines.back() == "$";
            }));
            tmux_.run("r");
        }
        ASSERT_TRUE(TmuxSession::wait_until([&] {
            const auto lines = tmux_.lines();
            return lines.size() >= 2 && lines.back() == "$" &&
                   lines[lines.size() - 2].rfind("rc=", 0) == 0;
        })) << ::testing::PrintToString(tmux_.lines());
        const auto lines = tmux_.lines();
        EXPECT_EQ(lines[lines.size() - 2], "rc=0 modes-kept");
        EXPECT_EQ(tmux_.pane_format("#{alternate_on} #{cursor_flag}"), "0 1");
        tmux_.resize(80, 24);
    }
}

TEST_F(ViewerInTmux, ATerminalThatShowsNothingRefusesTheModes) {
    tmux_.run("TERM=dumb v \"$P\"; r");
    expect_shell_back("TERM=dumb v \"$P\"; r", "rc=8");
}

}  // namespace
}  // namespace triplane::testing
