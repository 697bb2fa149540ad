/*
 * Turns the bytes read from the terminal into events through one scanner that both loops feed, so
 * a sequence split between reads is still joined. A key seen while replies are collected is only
 * remembered in `key_waiting_`, and the next `wait_key` then ends at once, without running
 * `on_wake`. After a key or a hang-up, leftover input is drained and the scanner starts afresh.
 */
#include "platform/terminal/terminal_input.hpp"

#include <array>

namespace triplane::platform::terminal {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A lone ESC is the Esc key once nothing followed it for this long.
constexpr milliseconds escape_timeout{50};
// After the key, input that keeps coming with gaps shorter than this belongs to it (the rest of
// a sequence, a paste); the drain stops after at most `drain_limit`.
constexpr milliseconds drain_gap{40};
constexpr milliseconds drain_limit{1000};

}  // namespace

void TerminalInput::collect_replies(milliseconds timeout,
                                    const std::function<bool(const InputEvent&)>& on_reply) {
    const auto deadline = steady_clock::now() + timeout;
    std::array<char, 512> buffer{};
    while (true) {
        // Events already scanned are handled before the deadline is checked; those behind the
        // reply that ends the loop stay in the scanner for the next wait.
        while (std::optional<InputEvent> event = scanner_.next(false)) {
            if (event->kind == InputEvent::Kind::key) {
                key_waiting_ = true;
            } else if (on_reply(*event)) {
                return;
            }
        }
        const auto now = steady_clock::now();
        if (now >= deadline) {
            return;
        }
        // The cast rounds down, so 0.4 ms left would become a zero timeout and spin; the extra
        // millisecond makes it 1.
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds{1};
        const long got = tty_.read_some(buffer.data(), buffer.size(), left);
        if (got < 0) {
            return;
        }
        if (got > 0) {
            last_input_ = steady_clock::now();
            scanner_.feed({buffer.data(), static_cast<std::size_t>(got)});
        }
    }
}

TerminalInput::WaitEnd TerminalInput::wait_key(const std::function<bool()>& on_wake,
                                               int wake_fd) {
    std::array<char, 512> buffer{};
    WaitEnd end = WaitEnd::key;
    while (!key_waiting_) {
        if (on_wake()) {
            return WaitEnd::woken;
        }
        const bool quiet = steady_clock::now() - last_input_ >= escape_timeout;
        while (std::optional<InputEvent> event = scanner_.next(quiet)) {
            if (event->kind == InputEvent::Kind::key) {
                key_waiting_ = true;
                break;
            }
        }
        if (key_waiting_) {
            break;
        }
        // An unfinished sequence gets 50 ms, after which the next pass counts as quiet and the
        // scanner can settle it. Otherwise the wait has no limit, and a signal or `wake_fd` brings
        // the loop back to `on_wake`.
        const milliseconds timeout = scanner_.has_partial() ? escape_timeout : milliseconds{-1};
        const long got = tty_.read_some(buffer.data(), buffer.size(), timeout, wake_fd);
        if (got < 0) {
            end = WaitEnd::gone;
            break;
        }
        if (got > 0) {
            last_input_ = steady_clock::now();
            scanner_.feed({buffer.data(), static_cast<std::size_t>(got)});
        }
    }
    key_waiting_ = false;
    drain();
    return end;
}

void TerminalInput::drain() {
    std::array<char, 512> buffer{};
    const auto stop = steady_clock::now() + drain_limit;
    while (steady_clock::now() < stop && tty_.read_some(buffer.data(), buffer.size(), drain_gap) > 0) {
    }
    // The drained bytes never went through the scanner, so a half sequence kept here would be
    // joined to the next key's bytes.
    scanner_ = InputScanner{};
}

}  // namespace triplane::platform::terminal
