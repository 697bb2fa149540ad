// bench_pairs: times two commands as whole processes, run alternately, and prints
//   median_a_ms median_b_ms ratio peak_rss_a_kb peak_rss_b_kb
// (see pair_figures.hpp). Peak RSS is wait4's ru_maxrss, the largest over the runs.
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
#include <string>
#include <string_view>
#include <vector>

#include "pair_figures.hpp"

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
    if (!bench::split_commands(index, argc, argv, options.command_a, options.command_b)) {
        usage_error("both commands are needed, separated by --vs");
    }
    return options;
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
bench::RunResult run_once(const std::vector<char*>& command) {
    const double start = bench::now_ms();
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
    const double end = bench::now_ms();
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

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    bench::run_pairs(
        options.runs, options.warmup, [&] { return run_once(options.command_a); },
        [&] { return run_once(options.command_b); })
        .print(stdout);
    return 0;
}
