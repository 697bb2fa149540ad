// bench_frames: times how soon two terminal programs, run alternately, have written their first
// complete frame, and writes one line to the --out file:
//   median_a_ms median_b_ms ratio peak_rss_a_kb peak_rss_b_kb
// (as bench_pairs prints it: the ratio is the median of the per-pair ratios a/b).
//
//   bench_frames --out FILE [--runs N] [--warmup K] [--quiet MS] [--log-a FILE]
//                -- CMD_A... --vs CMD_B...
//
// It runs inside the terminal being measured (a tmux pane, an xterm). Each command gets a
// terminal of its own, a pty the size of this one, as its controlling terminal and standard
// input and output; everything it writes is passed on to the real terminal at once and
// everything the real terminal sends (its answers to queries) is passed back, so the program
// sees the real terminal through a wire of no width. A run's frame time is from just before the
// fork to the moment its last byte was read from the pty:
// - a program that ends on its own (a yardstick): its last byte before it ended;
// - a program that waits for a key after the frame (the viewer): its last byte before a pause
//   of --quiet milliseconds (default 500, longer than any wait for the terminal's answers);
//   then it is sent the key "q" and what it writes while it ends is not counted.
// Each run starts on an idle terminal: before the fork the terminal is asked for its device
// attributes and the answer awaited, so what the run before left it to do is not counted.
// --log-a keeps what the last run of A wrote, for reading the frame's size from it.
//
// With --presents LOG it measures window programs instead, which need no terminal: each run
// gets stdin from /dev/null and stdout and stderr to /dev/null, and the environment variable
// BENCH_PRESENT_LOG=LOG (emptied before each run); run with LD_PRELOAD=libbench_present_log.so,
// the program appends there the time each SDL_RenderPresent returned. The frame time is from
// just before the fork to the last present before the program ended, or before a pause of
// --quiet milliseconds, after which it is sent SIGTERM.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pair_figures.hpp"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct Options {
    int runs = 21;
    int warmup = 2;
    int quiet_ms = 500;
    std::string out_path;
    std::string log_a_path;
    std::string presents_path;
    std::vector<char*> command_a;
    std::vector<char*> command_b;
};

// A program that has shown nothing after this long is ended and fails the measurement.
constexpr double give_up_ms = 30000;

[[noreturn]] void fail(const std::string& message, int code = 1) {
    std::fprintf(stderr, "bench_frames: %s\n", message.c_str());
    std::exit(code);
}

int parse_count(std::string_view text, std::string_view option, int minimum) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < minimum) {
        fail(std::string(option) + " needs a whole number of at least " + std::to_string(minimum),
             2);
    }
    return value;
}

Options parse_options(int argc, char** argv) {
    Options options;
    int index = 1;
    for (; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--") {
            ++index;
            break;
        }
        if (index + 1 >= argc) {
            fail("unknown option or missing value: " + std::string(argument), 2);
        }
        const char* value = argv[++index];
        if (argument == "--runs") {
            options.runs = parse_count(value, argument, 1);
        } else if (argument == "--warmup") {
            options.warmup = parse_count(value, argument, 0);
        } else if (argument == "--quiet") {
            options.quiet_ms = parse_count(value, argument, 1);
        } else if (argument == "--out") {
            options.out_path = value;
        } else if (argument == "--log-a") {
            options.log_a_path = value;
        } else if (argument == "--presents") {
            options.presents_path = value;
        } else {
            fail("unknown option " + std::string(argument), 2);
        }
    }
    if (!bench::split_commands(index, argc, argv, options.command_a, options.command_b) ||
        options.out_path.empty()) {
        fail("usage: bench_frames --out FILE [--runs N] [--warmup K] [--quiet MS] [--log-a FILE] "
             "[--presents LOG] -- CMD_A... --vs CMD_B...",
             2);
    }
    return options;
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The real terminal's modes as the shell left them, for the programs' ptys, and the real
// terminal made raw for the relay: its answers pass through unchanged and unechoed.
struct RealTerminal {
    termios cooked{};
    winsize size{};

    RealTerminal() {
        if (::tcgetattr(STDIN_FILENO, &cooked) != 0 || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
            fail("standard input and output must be the terminal to measure in");
        }
        termios raw = cooked;
        ::cfmakeraw(&raw);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    ~RealTerminal() { ::tcsetattr(STDIN_FILENO, TCSANOW, &cooked); }
};

[[noreturn]] void fail_status(const std::vector<char*>& command, int status);

// Waits until the real terminal has worked through everything sent to it so far: it is asked for
// its device attributes and the answer awaited (at most a second). The last run's final bytes
// may still be in the terminal's input when that run is timed as done; without this the next
// run, whichever program it is, would wait behind them for its own bytes to be taken and for
// the answers to its questions.
void wait_for_terminal() {
    if (!write_all(STDOUT_FILENO, "\x1b[c", 3)) {
        return;
    }
    const double deadline = bench::now_ms() + 1000;
    std::string reply;
    char byte = 0;
    while (bench::now_ms() < deadline) {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        if (::poll(&fd, 1, 50) <= 0) continue;
        if (::read(STDIN_FILENO, &byte, 1) != 1) return;
        reply += byte;
        if (byte == 'c' && reply.find("\x1b[?") != std::string::npos) return;
    }
}

bench::RunResult run_once(const RealTerminal& terminal, const std::vector<char*>& command,
                     int quiet_ms, std::string* log) {
    int master = -1;
    int slave = -1;
    termios modes = terminal.cooked;
    winsize size = terminal.size;
    if (::openpty(&master, &slave, nullptr, &modes, &size) != 0) {
        fail(std::string("openpty failed: ") + std::strerror(errno));
    }
    wait_for_terminal();
    const double start = bench::now_ms();
    const pid_t child = ::fork();
    if (child < 0) {
        fail(std::string("fork failed: ") + std::strerror(errno));
    }
    if (child == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::close(master);
        ::close(slave);
        ::execvp(command[0], command.data());
        _exit(127);
    }
    ::close(slave);

    double last_output = start;
    double frame_end = -1;
    bool exited = false;
    int status = 0;
    rusage usage{};
    std::vector<char> buffer(1 << 16);
    if (log != nullptr) log->clear();
    while (true) {
        pollfd fds[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int timeout =
            frame_end < 0 && last_output > start
                ? std::max(1, static_cast<int>(last_output + quiet_ms - bench::now_ms()))
                : 100;
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR) {
            fail(std::string("poll failed: ") + std::strerror(errno));
        }
        if (fds[0].revents != 0) {
            const ssize_t got = ::read(master, buffer.data(), buffer.size());
            if (got <= 0) {
                break;  // every copy of the pty's other end is closed: the program has ended
            }
            if (frame_end < 0) {
                last_output = bench::now_ms();
                if (log != nullptr) log->append(buffer.data(), static_cast<std::size_t>(got));
            }
            write_all(STDOUT_FILENO, buffer.data(), static_cast<std::size_t>(got));
        }
        if (fds[1].revents != 0) {
            const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            if (got > 0) write_all(master, buffer.data(), static_cast<std::size_t>(got));
        }
        // The pause counts from the first byte on: a program may take a while to start.
        if (frame_end < 0 && (last_output > start ? bench::now_ms() - last_output >= quiet_ms
                                                  : bench::now_ms() - start >= give_up_ms)) {
            frame_end = last_output;
            write_all(master, "q", 1);
        }
    }
    if (frame_end < 0) {
        frame_end = last_output;
    }
    while (!exited) {
        if (::wait4(child, &status, 0, &usage) == child) {
            exited = true;
        } else if (errno != EINTR) {
            fail(std::string("wait4 failed: ") + std::strerror(errno));
        }
    }
    ::close(master);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail_status(command, status);
    }
    // Between runs the terminal's screen is cleared, outside the time.
    write_all(STDOUT_FILENO, "\x1b[H\x1b[2J", 7);
    return {frame_end - start, usage.ru_maxrss};
}

[[noreturn]] void fail_status(const std::vector<char*>& command, int status) {
    std::string text;
    for (char* word : command) {
        if (word != nullptr) text += std::string(text.empty() ? "" : " ") + word;
    }
    fail("\"" + text + "\" did not end as it should (wait status " + std::to_string(status) + ")");
}

// The last time in the present log, -1 when it holds none.
double last_present(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return -1;
    double last = -1;
    double value = 0;
    while (std::fscanf(file, "%lf", &value) == 1) last = value;
    std::fclose(file);
    return last;
}

bench::RunResult run_window_once(const std::vector<char*>& command, int quiet_ms,
                            const std::string& presents) {
    std::FILE* truncate = std::fopen(presents.c_str(), "w");
    if (truncate == nullptr) fail("can't write " + presents);
    std::fclose(truncate);
    const double start = bench::now_ms();
    const pid_t child = ::fork();
    if (child < 0) {
        fail(std::string("fork failed: ") + std::strerror(errno));
    }
    if (child == 0) {
        const int null_in = ::open("/dev/null", O_RDONLY);
        const int null_out = ::open("/dev/null", O_WRONLY);
        ::dup2(null_in, 0);
        ::dup2(null_out, 1);
        ::dup2(null_out, 2);
        ::setenv("BENCH_PRESENT_LOG", presents.c_str(), 1);
        ::execvp(command[0], command.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    double seen = -1;
    double seen_at = start;
    bool terminated = false;
    while (true) {
        const pid_t done = ::wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
        // The pause counts from the first present on: starting a window may take longer.
        const double present = last_present(presents);
        if (present != seen) {
            seen = present;
            seen_at = bench::now_ms();
        } else if (!terminated && (seen >= 0 ? bench::now_ms() - seen_at >= quiet_ms
                                             : bench::now_ms() - start >= give_up_ms)) {
            ::kill(child, SIGTERM);
            terminated = true;
        }
        ::usleep(2000);
    }
    const bool clean = WIFEXITED(status) ? WEXITSTATUS(status) == 0
                                         : terminated && WTERMSIG(status) == SIGTERM;
    if (!clean) fail_status(command, status);
    const double present = last_present(presents);
    if (present < 0) fail("no frame was presented (is LD_PRELOAD set to the present log?)");
    return {present - start, usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    std::FILE* out = std::fopen(options.out_path.c_str(), "w");
    if (out == nullptr) {
        fail("can't write " + options.out_path);
    }
    if (!options.presents_path.empty()) {
        const auto window_run = [&](const std::vector<char*>& command) {
            return [&] { return run_window_once(command, options.quiet_ms, options.presents_path); };
        };
        bench::run_pairs(options.runs, options.warmup, window_run(options.command_a),
                         window_run(options.command_b))
            .print(out);
        return std::fclose(out) == 0 ? 0 : 1;
    }
    std::string log_a;
    bench::PairFigures figures;
    {
        const RealTerminal terminal;
        // Only the counted runs of A are logged, the last one kept.
        int run_of_a = 0;
        const bool logging = !options.log_a_path.empty();
        figures = bench::run_pairs(
            options.runs, options.warmup,
            [&] {
                const bool counted = ++run_of_a > options.warmup;
                return run_once(terminal, options.command_a, options.quiet_ms,
                                logging && counted ? &log_a : nullptr);
            },
            [&] { return run_once(terminal, options.command_b, options.quiet_ms, nullptr); });
    }
    if (!options.log_a_path.empty()) {
        std::FILE* log = std::fopen(options.log_a_path.c_str(), "wb");
        if (log != nullptr) {
            std::fwrite(log_a.data(), 1, log_a.size(), log);
            std::fclose(log);
        }
    }
    figures.print(out);
    return std::fclose(out) == 0 ? 0 : 1;
}
