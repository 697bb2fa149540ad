#pragma once
// A program on a pseudo-terminal of the test's own, which answers nothing: the terminal is the
// program's controlling terminal and its standard input, output and error. The test reads what
// the program writes, types keys, sends signals and reads the line modes left behind.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/process.hpp"

namespace triplane::testing {

class PtyRun {
public:
    // Starts args[0] (a path) with `env` added to the environment, every TRIPLANE_* removed
    // first, on an 80x24 terminal in the pseudo-terminal's default modes.
    PtyRun(const std::vector<std::string>& args,
           const std::vector<std::pair<std::string, std::string>>& env);
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;
    ~PtyRun();

    // Reads what the program wrote until `text` is among it or `timeout` passes.
    bool wait_for_output(std::string_view text,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
    const std::string& output() const { return output_; }

    const termios& modes_at_start() const { return modes_at_start_; }
    termios modes_now() const;

    void type(std::string_view keys) const;
    void send_signal(int signal) const;
    // Gives the terminal a new size; the kernel tells the program with SIGWINCH.
    void resize(unsigned short columns, unsigned short rows) const;

    // Reads on until the program ends, at most `timeout`; then it is killed.
    ProcessResult wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    // Reads what is there, waiting up to `timeout` for the first byte; false at the end.
    bool read_some(std::chrono::milliseconds timeout);

    int master_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    termios modes_at_start_{};
    std::string output_;
};

// True when the line modes that matter to a shell are the same in both.
bool same_line_modes(const termios& a, const termios& b);

}  // namespace triplane::testing
