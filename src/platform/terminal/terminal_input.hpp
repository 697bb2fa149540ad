#pragma once
// Reads the controlling terminal: replies to the probe while it runs, then the one key that ends
// a key wait. Keys that arrive during the probe, or wait unread in the terminal while the picture
// is drawn, end the next wait at once, as a keyboard buffer would.

#include <chrono>
#include <functional>

#include "platform/terminal/input_scanner.hpp"
#include "platform/terminal/tty.hpp"

namespace triplane::platform::terminal {

class TerminalInput {
public:
    explicit TerminalInput(const Tty& tty) : tty_(tty) {}

    // Reads for up to `timeout`, handing every reply to `on_reply` until it returns true.
    void collect_replies(std::chrono::milliseconds timeout,
                         const std::function<bool(const InputEvent&)>& on_reply);

    enum class WaitEnd {
        key,    // a key was pressed
        woken,  // `on_wake` said the wait is over
        gone,   // the terminal hung up: no key will ever come
    };

    // Blocks until one key was pressed, then swallows the rest of its sequence and of any paste.
    // `on_wake` runs before every wait, also after a signal or `wake_fd` (when not -1) woke one;
    // when it returns true the wait ends there.
    WaitEnd wait_key(const std::function<bool()>& on_wake, int wake_fd = -1);

private:
    void drain();

    const Tty& tty_;
    InputScanner scanner_;
    bool key_waiting_ = false;
    std::chrono::steady_clock::time_point last_input_{};
};

}  // namespace triplane::platform::terminal
