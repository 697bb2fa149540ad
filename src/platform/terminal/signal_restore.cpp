#include "platform/terminal/signal_restore.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace triplane::platform::terminal {

namespace {

constexpr std::size_t max_sequence = 512;

// Signals whose default action ends the process; the terminal comes back first.
constexpr std::array<int, 9> ending_signals{SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                            SIGABRT, SIGBUS,  SIGFPE, SIGILL};

// Everything a handler reads, in static storage, written only while no handler is armed.
struct SavedTerminal {
    int fd = -1;
    termios saved{};
    termios active{};
    std::array<char, max_sequence> leave{};
    std::size_t leave_length = 0;
    std::array<char, max_sequence> resume{};
    std::size_t resume_length = 0;
};

SavedTerminal terminal_to_restore;
volatile std::sig_atomic_t armed = 0;
volatile std::sig_atomic_t redraw_requested = 0;

struct PreviousAction {
    int signal = 0;
    struct sigaction action {};
    bool installed = false;
};
std::array<PreviousAction, ending_signals.size() + 2> previous_actions{};
bool handlers_installed = false;
bool exit_net_registered = false;

void write_raw(const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(terminal_to_restore.fd, bytes, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Async-signal-safe: write() and tcsetattr() only.
void restore_now() {
    if (armed == 0) {
        return;
    }
    armed = 0;
    write_raw(terminal_to_restore.leave.data(), terminal_to_restore.leave_length);
    ::tcsetattr(terminal_to_restore.fd, TCSANOW, &terminal_to_restore.saved);
}

PreviousAction* previous_for(int signal_number) {
    for (PreviousAction& previous : previous_actions) {
        if (previous.installed && previous.signal == signal_number) {
            return &previous;
        }
    }
    return nullptr;
}

void on_ending_signal(int signal_number) {
    restore_now();
    if (PreviousAction* previous = previous_for(signal_number)) {
        ::sigaction(signal_number, &previous->action, nullptr);
    } else {
        ::signal(signal_number, SIG_DFL);
    }
    // Delivered when this handler returns, with the previous action in place.
    ::raise(signal_number);
}

void on_stop_signal(int /*signal_number*/) {
    const int saved_errno = errno;
    const bool was_armed = armed != 0;
    restore_now();

    struct sigaction stop_default {};
    stop_default.sa_handler = SIG_DFL;
    sigemptyset(&stop_default.sa_mask);
    struct sigaction ours {};
    ::sigaction(SIGTSTP, &stop_default, &ours);
    sigset_t stop_only;
    sigemptyset(&stop_only);
    sigaddset(&stop_only, SIGTSTP);
    ::raise(SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop_only, nullptr);  // stopped here until continued
    ::sigaction(SIGTSTP, &ours, nullptr);

    if (was_armed) {
        ::tcsetattr(terminal_to_restore.fd, TCSANOW, &terminal_to_restore.active);
        write_raw(terminal_to_restore.resume.data(), terminal_to_restore.resume_length);
        armed = 1;
        redraw_requested = 1;
    }
    errno = saved_errno;
}

void on_resize(int /*signal_number*/) { redraw_requested = 1; }

void restore_at_exit() { restore_now(); }

void install(int signal_number, void (*handler)(int), int flags, std::size_t slot) {
    PreviousAction& previous = previous_actions[slot];
    previous.signal = signal_number;
    previous.installed = false;
    if (::sigaction(signal_number, nullptr, &previous.action) != 0 ||
        previous.action.sa_handler == SIG_IGN) {
        return;  // an ignored signal stays ignored
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    for (const int other : ending_signals) {
        sigaddset(&action.sa_mask, other);  // one restore at a time
    }
    sigaddset(&action.sa_mask, SIGTSTP);
    previous.installed = ::sigaction(signal_number, &action, nullptr) == 0;
}

std::size_t copy_sequence(std::array<char, max_sequence>& target, std::string_view source) {
    const std::size_t length = std::min(source.size(), target.size());
    std::copy_n(source.data(), length, target.data());
    return length;
}

}  // namespace

void arm_signal_restore(const RestorePlan& plan) {
    armed = 0;
    terminal_to_restore.fd = plan.fd;
    terminal_to_restore.saved = plan.saved;
    terminal_to_restore.active = plan.active;
    terminal_to_restore.leave_length = copy_sequence(terminal_to_restore.leave, plan.leave);
    terminal_to_restore.resume_length = copy_sequence(terminal_to_restore.resume, plan.resume);
    if (!handlers_installed) {
        handlers_installed = true;
        std::size_t slot = 0;
        for (const int signal_number : ending_signals) {
            install(signal_number, on_ending_signal, 0, slot++);
        }
        install(SIGTSTP, on_stop_signal, SA_RESTART, slot++);
        install(SIGWINCH, on_resize, 0, slot++);
    }
    if (!exit_net_registered) {
        exit_net_registered = std::atexit(restore_at_exit) == 0;
    }
    redraw_requested = 0;
    armed = 1;
}

bool disarm_signal_restore() {
    const bool was_armed = armed != 0;
    armed = 0;
    for (PreviousAction& previous : previous_actions) {
        if (previous.installed) {
            ::sigaction(previous.signal, &previous.action, nullptr);
            previous.installed = false;
        }
    }
    handlers_installed = false;
    return was_armed;
}

bool take_redraw_request() {
    if (redraw_requested == 0) {
        return false;
    }
    redraw_requested = 0;
    return true;
}

}  // namespace triplane::platform::terminal
