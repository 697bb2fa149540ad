// The viewer on a pseudo-terminal that reports an absurd size: the picture stays within the
// output's size limits, a key ends the view normally and the terminal's modes come back.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <string>
#include <vector>

#include "support/picture_file.hpp"
#include "support/process.hpp"

namespace triplane::testing {
namespace {

using namespace std::chrono_literals;

// What one run left behind: `status` is the raw waitpid status, to be read with the W* macros, and
// `finished` stays false when the child had to be killed at the deadline.
struct PtyRun {
    int status = -1;
    bool finished = false;
    bool picture_screen_entered = false;
};

// Runs the viewer with the pty's terminal side as its controlling terminal, standard input and
// output; reads everything it writes and types one key once the picture screen is up.
PtyRun run_on_pty(int master, int terminal, const std::vector<std::string>& args,
                  const std::filesystem::path& err_path) {
    // This is the child's whole environment, since execve replaces the inherited one: a TRIPLANE_
    // variable set for the test itself doesn't reach the viewer.
    std::vector<std::string> env_strings{"TERM=xterm-256color", "TRIPLANE_OUTPUT=terminal",
                                         "PATH=/usr/bin:/bin"};
    // The sanitizers' settings (their suppressions) reach the viewer as they reach the test.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            env_strings.push_back(std::string{name} + "=" + value);
        }
    }
    // The pointers lead into env_strings, so that vector must be complete before this loop and
    // untouched until execve. Both arrays are built before the fork, which leaves the child little
    // to do but system calls.
    std::vector<char*> envp;
    for (std::string& s : env_strings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings = args;
    std::vector<char*> argv;
    for (std::string& s : arg_strings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::ioctl(terminal, TIOCSCTTY, 0);
        // Errors go to a file instead of the terminal, so the caller can check them apart from the
        // picture output. O_TRUNC clears what an earlier case wrote.
        const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(terminal, 0);
        ::dup2(terminal, 1);
        ::dup2(err_fd, 2);
        ::close(master);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    PtyRun run;
    std::string seen;
    bool key_sent = false;
    const auto deadline = std::chrono::steady_clock::now() + 45s;
    // Each turn waits at most 50 ms for output, then checks for the key and the exit, so an exit
    // is noticed soon even when nothing is written.
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 50) > 0 && (ready.revents & POLLIN) != 0) {
            char buffer[65536];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            // The text is gathered because the sequence may be split between two reads. Once it
            // has been found, later output is still read, to keep the viewer from blocking on a
            // full terminal, but is dropped.
            if (got > 0 && !run.picture_screen_entered) {
                seen.append(buffer, static_cast<std::size_t>(got));
                run.picture_screen_entered = seen.find("\x1b[?1049h") != std::string::npos;
            }
        }
        // A failed write leaves key_sent false and is tried again on the next turn. If the picture
        // screen never comes up no key is typed, and the viewer has to end by itself.
        if (run.picture_screen_entered && !key_sent) {
            key_sent = ::write(master, "q", 1) == 1;
        }
        if (::waitpid(child, &run.status, WNOHANG) == child) {
            run.finished = true;
            return run;
        }
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &run.status, 0);
    // `finished` is still false here, and `status` normally tells of the SIGKILL above.
    return run;
}

TEST(ViewerOnAPseudoTerminal, AbsurdSizesEndNormallyWithTheModesBack) {
    struct Case {
        const char* name;
        winsize size;  // rows, columns, pixel width, pixel height
        bool shown;
    };
    // 65535 is the largest value a winsize field holds. The first grid must be accepted and the
    // picture shown; the second must be refused before the picture screen is entered.
    const Case cases[] = {
        {"largest grid believed, absurd pixels", {10000, 10000, 65535, 65535}, true},
        {"grid beyond belief", {30000, 30000, 65535, 65535}, false},
    };
    TempDir folder;
    const std::filesystem::path picture = folder.path() / "p.tpi";
    // Bands 40 pixels wide whose colour moves on by one each row: at x = 85, y = 7 the value is (2
    // + 7) % 8 = 1.
    write_file(picture, encoded_picture(640, 350, [](int x, int y) { return (x / 40 + y) % 8; }));
    for (const Case& c : cases) {
        winsize size = c.size;
        int master = -1;
        int terminal = -1;
        // The size is given as the pair is opened, so the viewer finds it from its first query.
        ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, &size), 0) << c.name;
        termios before{};
        ASSERT_EQ(::tcgetattr(terminal, &before), 0);
        const std::filesystem::path err_path = folder.path() / "err.txt";
        const PtyRun run =
            run_on_pty(master, terminal, {triplane_binary(), "ega", picture.string()}, err_path);
        EXPECT_TRUE(run.finished) << c.name;
        EXPECT_TRUE(WIFEXITED(run.status)) << c.name << ": ended by signal " << WTERMSIG(run.status);
        // A refused size is a normal exit with code 8, not a signal; a shown picture ended by the
        // key gives 0.
        EXPECT_EQ(WEXITSTATUS(run.status), c.shown ? 0 : 8) << c.name;
        EXPECT_EQ(run.picture_screen_entered, c.shown) << c.name;
        EXPECT_EQ(read_text(err_path), "") << c.name;
        termios after{};
        // The test has kept its own descriptor for the terminal side open, so the modes the viewer
        // left can still be read after its exit.
        ASSERT_EQ(::tcgetattr(terminal, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << c.name;
        EXPECT_EQ(after.c_iflag, before.c_iflag) << c.name;
        EXPECT_EQ(after.c_oflag, before.c_oflag) << c.name;
        ::close(master);
        ::close(terminal);
    }
}

}  // namespace
}  // namespace triplane::testing
