// bench_pairs: times two commands as whole processes, run alternately, and prints
//   median_a_ms median_b_ms ratio peak_rss_a_kb peak_rss_b_kb
// The ratio is the median of the per-pair ratios a/b, so a drift in the machine's speed during
// the run cancels out pair by pair. Peak RSS is wait4's ru_maxrss, the largest over the runs.
//
//   bench_pairs [--runs N] [--warmup K] -- CMD_A... --vs CMD_B...
//
// Each run has stdin from /dev/null and stdout and stderr to /dev/null. A run that does not end
// with exit code 0 stops the measurement: its time would say nothing about the command.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Options {
    int runs = 41;
    int warmup = 2;
    std::vector<char*> command_a;
    std::vector<char*> command_b;
};

struct RunResult {
    double milliseconds = 0;
    long peak_rss_kb = 0;
};

[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "bench_pairs: %s\n", message.c_str());
    std::fprintf(stderr, "usage: bench_pairs [--runs N] [--warmup K] -- CMD_A... --vs CMD_B...\n");
    std::exit(2);
}

int parse_count(std::string_view text, std::string_view option, int minimum) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < minimum) {
        usage_error(std::string(option) + " needs a whole number of at least " +
                    std::to_string(minimum) + ", not \"" + std::string(text) + "\"");
    }
    return value;
}

Options parse_options(int argc, char** argv) {
    Options options;
    int index = 1;
    for (; index < argc; ++index) {
        std::string_view argument = argv[index];
        if (argument == "--") {
            ++index;
            break;
        }
        if ((argument == "--runs" || argument == "--warmup") && index + 1 < argc) {
            int value = parse_count(argv[index + 1], argument, argument == "--runs" ? 1 : 0);
            (argument == "--runs" ? options.runs : options.warmup) = value;
            ++index;
            continue;
        }
        usage_error("unknown option \"" + std::string(argument) + "\"");
    }
    bool after_vs = false;
    for (; index < argc; ++index) {
        if (!after_vs && std::string_view(argv[index]) == "--vs") {
            after_vs = true;
            continue;
        }
        (after_vs ? options.command_b : options.command_a).push_back(argv[index]);
    }
    if (options.command_a.empty() || options.command_b.empty()) {
        usage_error("both commands are needed, separated by --vs");
    }
    options.command_a.push_back(nullptr);
    options.command_b.push_back(nullptr);
    return options;
}

double now_ms() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
}

std::string describe(const std::vector<char*>& command) {
    std::string text;
    for (char* word : command) {
        if (word == nullptr) break;
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

// Runs the command once, from fork to reaping, and returns its time and peak memory.
RunResult run_once(const std::vector<char*>& command) {
    double start = now_ms();
    pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "bench_pairs: fork failed: %s\n", std::strerror(errno));
        std::exit(1);
    }
    if (child == 0) {
        int null_in = open("/dev/null", O_RDONLY);
        int null_out = open("/dev/null", O_WRONLY);
        if (null_in < 0 || null_out < 0 || dup2(null_in, 0) < 0 || dup2(null_out, 1) < 0 ||
            dup2(null_out, 2) < 0) {
            _exit(126);
        }
        execvp(command[0], command.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "bench_pairs: wait4 failed: %s\n", std::strerror(errno));
            std::exit(1);
        }
    }
    double end = now_ms();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (WIFEXITED(status)) {
            std::fprintf(stderr, "bench_pairs: \"%s\" ended with exit code %d%s\n",
                         describe(command).c_str(), WEXITSTATUS(status),
                         WEXITSTATUS(status) == 127 ? " (could it be started?)" : "");
        } else {
            std::fprintf(stderr, "bench_pairs: \"%s\" ended by signal %d\n",
                         describe(command).c_str(), WTERMSIG(status));
        }
        std::exit(1);
    }
    return {end - start, usage.ru_maxrss};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse_options(argc, argv);
    for (int round = 0; round < options.warmup; ++round) {
        run_once(options.command_a);
        run_once(options.command_b);
    }
    std::vector<double> times_a;
    std::vector<double> times_b;
    std::vector<double> ratios;
    long peak_a = 0;
    long peak_b = 0;
    for (int round = 0; round < options.runs; ++round) {
        RunResult a = run_once(options.command_a);
        RunResult b = run_once(options.command_b);
        times_a.push_back(a.milliseconds);
        times_b.push_back(b.milliseconds);
        ratios.push_back(a.milliseconds / b.milliseconds);
        peak_a = std::max(peak_a, a.peak_rss_kb);
        peak_b = std::max(peak_b, b.peak_rss_kb);
    }
    std::printf("%.3f %.3f %.3f %ld %ld\n", median(times_a), median(times_b), median(ratios),
                peak_a, peak_b);
    return 0;
}
