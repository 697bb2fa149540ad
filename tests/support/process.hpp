#pragma once
// Runs programs for the tests: a clean environment, no standard input, a deadline, and the
// whole process group killed on every path.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace triplane::testing {

struct ProcessResult {
    int exit_code = -1;  // -1 when ended by a signal or timed out
    int signal = 0;      // the signal that ended it, else 0
    bool timed_out = false;
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::vector<std::string> args;  // args[0] is looked up on PATH
    // Added to the inherited environment, from which every TRIPLANE_* setting is removed first.
    std::vector<std::pair<std::string, std::string>> env;
    std::chrono::milliseconds timeout{20000};
};

// A started program; killed with its process group if still running when destroyed.
class ChildProcess {
public:
    explicit ChildProcess(const ProcessOptions& options);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    bool running();
    void send_signal(int signal);
    // Waits up to the options' timeout from the start, then kills it.
    ProcessResult wait();

private:
    std::chrono::steady_clock::time_point deadline_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::filesystem::path out_path_;
    std::filesystem::path err_path_;
};

ProcessResult run_process(const ProcessOptions& options);

// Polls `condition` every 50 ms until it holds or `timeout` passes; true when it held.
bool poll_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The viewer binary under test.
std::string triplane_binary();
// The converter binary under test.
std::string triplane_convert_binary();

class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);

}  // namespace triplane::testing
