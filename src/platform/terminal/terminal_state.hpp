#pragma once
// The terminal's line modes, saved when a graphics mode starts and put back when it ends, and
// the sequences that switch between the shell's screen and the picture's.

#include <termios.h>

#include <optional>
#include <string_view>

namespace triplane::platform::terminal {

// Alternate screen (the shell's screen and cursor are kept), cursor hidden, cleared.
inline constexpr std::string_view enter_picture_screen = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
// Ends any half-sent image or control string (CAN, then ST), then back to the shell's screen.
inline constexpr std::string_view cancel_sequence = "\x18\x1b\\";
inline constexpr std::string_view leave_picture_screen = "\x1b[0m\x1b[?25h\x1b[?1049l";
inline constexpr std::string_view clear_picture_screen = "\x1b[0m\x1b[H\x1b[2J";

// Owns the terminal's line modes while the picture is shown: no echo, keys one at a time, with
// the signal keys (Ctrl-C, Ctrl-Z, Ctrl-\) still working. Read first and taken over in a second
// step, so a restore can be armed with the saved modes before anything changes. The saved modes
// come back on destruction once taken over.
class TerminalModes {
public:
    // The modes as they are and the picture's; nothing changes yet. Nullopt when `fd` is no
    // terminal.
    static std::optional<TerminalModes> read(int fd);

    // Sets the picture's modes; false when they can't be set.
    bool take_over();

    TerminalModes(TerminalModes&& other) noexcept;
    TerminalModes& operator=(TerminalModes&&) = delete;
    TerminalModes(const TerminalModes&) = delete;
    TerminalModes& operator=(const TerminalModes&) = delete;
    ~TerminalModes();

    const termios& saved() const { return saved_; }
    const termios& active() const { return active_; }

private:
    TerminalModes(int fd, const termios& saved, const termios& active)
        : fd_(fd), saved_(saved), active_(active) {}

    int fd_;
    termios saved_;
    termios active_;
    bool taken_over_ = false;
};

}  // namespace triplane::platform::terminal
