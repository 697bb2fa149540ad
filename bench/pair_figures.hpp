#pragma once
// What bench_pairs and bench_frames share: the clock, and running two commands in interleaved
// pairs into the one line they print:
//   median_a_ms median_b_ms ratio peak_rss_a_kb peak_rss_b_kb
// The ratio is the median of the per-pair ratios a/b, so a drift in the machine's speed during
// the run cancels out pair by pair; the peak is the largest over the runs.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <vector>

namespace bench {

struct RunResult {
    double milliseconds = 0;
    long peak_rss_kb = 0;
};

inline double now_ms() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The words from `index` on, split at the first "--vs" into two commands, each ended by a null
// for execvp. False when either is empty.
inline bool split_commands(int index, int argc, char** argv, std::vector<char*>& a,
                           std::vector<char*>& b) {
    bool after_vs = false;
    for (; index < argc; ++index) {
        if (!after_vs && std::string_view(argv[index]) == "--vs") {
            after_vs = true;
            continue;
        }
        (after_vs ? b : a).push_back(argv[index]);
    }
    const bool both = !a.empty() && !b.empty();
    a.push_back(nullptr);
    b.push_back(nullptr);
    return both;
}

class PairFigures {
public:
    void add(const RunResult& a, const RunResult& b) {
        times_a_.push_back(a.milliseconds);
        times_b_.push_back(b.milliseconds);
        ratios_.push_back(a.milliseconds / b.milliseconds);
        peak_a_ = std::max(peak_a_, a.peak_rss_kb);
        peak_b_ = std::max(peak_b_, b.peak_rss_kb);
    }
    void print(std::FILE* out) const {
        std::fprintf(out, "%.3f %.3f %.3f %ld %ld\n", median(times_a_), median(times_b_),
                     median(ratios_), peak_a_, peak_b_);
    }

private:
    std::vector<double> times_a_;
    std::vector<double> times_b_;
    std::vector<double> ratios_;
    long peak_a_ = 0;
    long peak_b_ = 0;
};

// `warmup` pairs not counted, then `runs` pairs, A before B in each.
template <typename RunA, typename RunB>
PairFigures run_pairs(int runs, int warmup, RunA run_a, RunB run_b) {
    for (int round = 0; round < warmup; ++round) {
        run_a();
        run_b();
    }
    PairFigures figures;
    for (int round = 0; round < runs; ++round) {
        const RunResult a = run_a();
        const RunResult b = run_b();
        figures.add(a, b);
    }
    return figures;
}

}  // namespace bench
