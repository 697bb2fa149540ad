#pragma once
// The controlling terminal, opened apart from standard input and output, so drawing and key
// reading work whatever the streams were redirected to.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/unique_fd.hpp"

namespace triplane::platform::terminal {

struct WindowSize {
    int columns = 0;
    int rows = 0;
    int pixel_width = 0;  // of the text area; 0 when the terminal does not tell
    int pixel_height = 0;
};

class Tty {
public:
    // The controlling terminal; nullopt when the process has none.
    static std::optional<Tty> open_controlling();

    int fd() const { return fd_.get(); }

    // Writes everything, retrying after signals; false when the terminal is gone.
    bool write_all(std::string_view bytes) const;

    // Waits up to `timeout` (forever when negative) for input. Returns the bytes read into
    // `buffer`: 0 on timeout, when a signal woke the wait or when `wake_fd` (if not -1) became
    // readable; -1 at hang-up or end of input.
    long read_some(char* buffer, std::size_t size, std::chrono::milliseconds timeout,
                   int wake_fd = -1) const;

    WindowSize window_size() const;

private:
    explicit Tty(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

// True when standard output is the controlling terminal (a user at a shell).
bool stdout_is_controlling_terminal();

// True when TERM names a terminal type that can be drawn on: set, and not `dumb`.
bool terminal_type_is_drawable();

// True when this process is in the foreground of the terminal `fd`, so it may change the
// terminal's modes and read it without being stopped.
bool in_foreground(int fd);

}  // namespace triplane::platform::terminal
