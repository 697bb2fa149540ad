/*
 * Keeps two copies of the line modes, those found and those wanted: reading changes nothing,
 * `take_over` applies the second, and the destructor puts the first back only if that succeeded.
 */
#include "platform/terminal/terminal_state.hpp"

#include <utility>

namespace triplane::platform::terminal {

std::optional<TerminalModes> TerminalModes::read(int fd) {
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
    return TerminalModes{fd, saved, active};
}

bool TerminalModes::take_over() {
    taken_over_ = ::tcsetattr(fd_, TCSANOW, &active_) == 0;
    return taken_over_;
}

// The source loses its descriptor and its flag, so just one object puts the modes back.
TerminalModes::TerminalModes(TerminalModes&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), saved_(other.saved_), active_(other.active_),
      taken_over_(std::exchange(other.taken_over_, false)) {}

TerminalModes::~TerminalModes() {
    // TCSADRAIN lets output already written go out before the modes change.
    if (fd_ >= 0 && taken_over_) {
        ::tcsetattr(fd_, TCSADRAIN, &saved_);
    }
}

}  // namespace triplane::platform::terminal
