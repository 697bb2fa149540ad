/*
 * Workers take job indices from a shared atomic counter and store each result in its own slot
 * under done_mutex, while the calling thread prints the slots strictly in index order. That thread
 * waits on done_changed, and wakes for a result or after redraw_interval to redraw the progress
 * line. A std::exception thrown by a job becomes a failed result, so the other inputs are still
 * worked on. The row counter is shared by all jobs and serves only the progress line.
 */
#include "convert/job_pool.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace triplane::convert {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto redraw_interval = std::chrono::milliseconds(250);

// A job that threw: the program broke a promise of its own, or memory ran out.
JobResult failed_job(const std::exception_ptr& thrown) {
    JobResult result;
    try {
        // Rethrowing lets the handlers sort the stored exception by type; bad_alloc comes first
        // because it is a std::exception itself.
        std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        result.fail(exit_failed, "triplane-convert: not enough memory to convert the file.");
    } catch (const std::exception& error) {
        result.fail(exit_internal, std::string{"triplane-convert: internal error: "} +
                                       error.what() + "; this is a bug in triplane-convert.");
    }
    return result;
}

std::string progress_line(std::size_t files_done, std::size_t files, std::uint64_t rows_done,
                          std::uint64_t rows, Clock::duration elapsed) {
    std::string line = "triplane-convert: " + std::to_string(files_done) + " of " +
                       std::to_string(files) + " files, " + std::to_string(rows_done) +
                       " rows done";
    // No estimate before the first row, or once the count reaches the total, which is 0 when
    // nothing was announced; this also rules out a division by zero and an unsigned wrap. 250 of
    // 1000 rows after 10 seconds gives 10 * 750 / 250 = 30, shown as 0:30.
    if (rows_done > 0 && rows > rows_done) {
        const double seconds = std::chrono::duration<double>(elapsed).count() *
                               static_cast<double>(rows - rows_done) / static_cast<double>(rows_done);
        const auto whole = static_cast<long>(seconds + 0.5);
        char left[48];
        std::snprintf(left, sizeof left, ", about %ld:%02ld left", whole / 60, whole % 60);
        line += left;
    }
    return line;
}

}  // namespace

int run_jobs(std::size_t count, const Job& job, const PoolOptions& options) {
    std::vector<std::optional<JobResult>> results(count);
    std::atomic<std::uint64_t> rows_done{0};
    std::atomic<std::size_t> next{0};
    std::mutex done_mutex;
    std::condition_variable done_changed;
    std::size_t finished = 0;

    auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            JobResult result;
            try {
                result = job(i, rows_done);
            } catch (...) {
                result = failed_job(std::current_exception());
            }
            const std::lock_guard<std::mutex> lock{done_mutex};
            results[i] = std::move(result);
            ++finished;
            done_changed.notify_all();
        }
    };
    // No more threads than jobs, but at least one: 8 asked for 3 files gives 3.
    const unsigned threads = std::max(1u, std::min<unsigned>(options.threads, static_cast<unsigned>(count)));
    // Declared after everything the workers refer to, so its destructor joins them before any of
    // that is destroyed.
    std::vector<std::jthread> pool;
    pool.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
        try {
            pool.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // no memory for another thread's stack: those started do the work
        }
    }
    // If not even one thread started, the calling thread does every job first and prints
    // afterwards.
    if (pool.empty()) {
        worker();
    }

    const Clock::time_point start = Clock::now();
    bool line_shown = false;
    auto clear_line = [&] {
        if (line_shown) {
            std::fputs("\r\033[K", stderr);
            line_shown = false;
        }
    };
    int exit_code = exit_ok;
    std::size_t printed = 0;
    // Declared after `pool`, so it is released before the threads are joined; a worker waiting for
    // the mutex would otherwise block the join.
    std::unique_lock<std::mutex> lock{done_mutex};
    while (printed < count) {
        done_changed.wait_for(lock, redraw_interval, [&] { return results[printed].has_value(); });
        // Results that came early wait for their turn: while 0 is missing, 1 and 2 stay stored,
        // then all three print in one go.
        while (printed < count && results[printed]) {
            clear_line();
            const JobResult& result = *results[printed];
            std::fputs(result.out.c_str(), stdout);
            // Flushed so that this input's report comes out before its errors when both streams go
            // to one terminal.
            std::fflush(stdout);
            for (const std::string& error : result.errors) {
                std::fprintf(stderr, "%s\n", error.c_str());
            }
            exit_code = std::max(exit_code, result.exit_code);
            results[printed].reset();
            ++printed;
        }
        if (options.progress && printed < count) {
            const std::string line = progress_line(finished, count, rows_done.load(),
                                                   options.total_rows, Clock::now() - start);
            std::fprintf(stderr, "\r%s\033[K", line.c_str());
            std::fflush(stderr);
            line_shown = true;
        }
    }
    clear_line();
    return exit_code;
}

}  // namespace triplane::convert
