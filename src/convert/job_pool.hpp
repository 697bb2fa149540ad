#pragma once
// Runs one job per input on a few threads, prints each input's results in input order as soon as
// it and every earlier one are done, and on a terminal keeps one progress line on standard error.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "convert/job_result.hpp"

namespace triplane::convert {

// Runs job(i, rows_done) for i in 0..count-1; `rows_done` counts the work done, of
// `total_rows` expected for the progress line. Returns the highest exit code of all.
using Job = std::function<JobResult(std::size_t index, std::atomic<std::uint64_t>& rows_done)>;

struct PoolOptions {
    unsigned threads = 1;
    bool progress = false;  // draw the progress line
    std::uint64_t total_rows = 0;
};

int run_jobs(std::size_t count, const Job& job, const PoolOptions& options);

}  // namespace triplane::convert
