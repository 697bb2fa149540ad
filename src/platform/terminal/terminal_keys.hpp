#pragma once
// The terminal the viewer was typed in, as a second keyboard while another output (the window)
// shows the picture: its line modes are taken over, so keys come one at a time and are not
// echoed, and put back on every exit path, ending signals included. Nothing is written to it.

#include <functional>
#include <memory>

#include "platform/terminal/terminal_input.hpp"
#include "platform/terminal/terminal_state.hpp"
#include "platform/terminal/tty.hpp"

namespace triplane::platform::terminal {

class TerminalKeys {
public:
    using WaitEnd = TerminalInput::WaitEnd;

    // Null unless standard output is the controlling terminal, this process is in its
    // foreground and its modes could be taken over.
    static std::unique_ptr<TerminalKeys> take_over();

    // Made by take_over: `modes` taken over and their restore armed.
    TerminalKeys(Tty tty, TerminalModes modes);
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;
    ~TerminalKeys();

    // Waits for a key typed in the terminal. `on_wake` runs before every wait, also each time
    // `wake_fd` became readable; when it returns true the wait ends there.
    WaitEnd wait_key(const std::function<bool()>& on_wake, int wake_fd);

private:
    Tty tty_;
    TerminalInput input_;
    TerminalModes modes_;
};

}  // namespace triplane::platform::terminal
