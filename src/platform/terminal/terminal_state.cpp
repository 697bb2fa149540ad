#include "platform/terminal/terminal_state.hpp"

#include <utility>

namespace triplane::platform::terminal {

std::optional<TerminalModes> TerminalModes::take_over(int fd) {
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) {
        return std::nullopt;
    }
    termios active = saved;
    // Keys arrive one by one and unechoed; Ctrl-S, Ctrl-Q and Ctrl-V are keys like any other.
    active.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    active.c_lflag |= ISIG;
    active.c_iflag &= ~static_cast<tcflag_t>(IXON);
    active.c_cc[VMIN] = 1;
    active.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &active) != 0) {
        return std::nullopt;
    }
    return TerminalModes{fd, saved, active};
}

TerminalModes::TerminalModes(TerminalModes&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), saved_(other.saved_), active_(other.active_) {}

TerminalModes::~TerminalModes() {
    if (fd_ >= 0) {
        ::tcsetattr(fd_, TCSADRAIN, &saved_);
    }
}

}  // namespace triplane::platform::terminal
