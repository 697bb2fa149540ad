#include "platform/terminal/terminal_keys.hpp"

#include <utility>

#include "platform/terminal/signal_restore.hpp"

namespace triplane::platform::terminal {

std::unique_ptr<TerminalKeys> TerminalKeys::take_over() {
    if (!stdout_is_controlling_terminal()) {
        return nullptr;
    }
    std::optional<Tty> tty = Tty::open_controlling();
    // A background job that changed the modes would be stopped for it.
    if (!tty || !in_foreground(tty->fd())) {
        return nullptr;
    }
    std::optional<TerminalModes> modes = TerminalModes::read(tty->fd());
    if (!modes) {
        return nullptr;
    }
    // Armed before the modes change; only the line modes come back, the screen is not ours.
    arm_signal_restore({tty->fd(), modes->saved(), modes->active(), {}, {}});
    if (!modes->take_over()) {
        disarm_signal_restore();
        return nullptr;
    }
    return std::make_unique<TerminalKeys>(std::move(*tty), std::move(*modes));
}

TerminalKeys::TerminalKeys(Tty tty, TerminalModes modes)
    : tty_(std::move(tty)), input_(tty_), modes_(std::move(modes)) {}

// The saved modes come back with `modes_`.
TerminalKeys::~TerminalKeys() { disarm_signal_restore(); }

TerminalKeys::WaitEnd TerminalKeys::wait_key(const std::function<bool()>& on_wake, int wake_fd) {
    return input_.wait_key(on_wake, wake_fd);
}

}  // namespace triplane::platform::terminal
