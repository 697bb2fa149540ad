/*
 * Gives the terminal back to the shell when the program stops, ends by a signal or exits, and
 * takes it again after a stop. Arming copies the plan into static storage, sets the armed flag and
 * hooks restore_now into the signal cleanup, the stop handler and atexit. Whichever runs first
 * clears the flag, so the others do nothing. The handlers ask for a redraw through a flag that
 * take_redraw_request collects.
 */
#include "platform/terminal/signal_restore.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/signals.hpp"

namespace triplane::platform::terminal {

namespace {

constexpr std::size_t max_sequence = 512;

// Everything a handler reads, in static storage, written only with signals blocked.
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

struct OwnHandler {
    int signal;
    struct sigaction previous {};
    bool installed = false;
};
std::array<OwnHandler, 2> own_handlers{{{SIGTSTP}, {SIGWINCH}}};
bool exit_net_registered = false;

void write_raw(const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(terminal_to_restore.fd, bytes, length);
        // An interrupted write is retried and a partial one goes on after its last byte; any other
        // failure gives up.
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
    // Cleared before the writing, so a handler that interrupts this one doesn't restore a second
    // time.
    armed = 0;
    write_raw(terminal_to_restore.leave.data(), terminal_to_restore.leave_length);
    ::tcsetattr(terminal_to_restore.fd, TCSANOW, &terminal_to_restore.saved);
}

void on_stop_signal(int /*signal_number*/) {
    const int saved_errno = errno;
    // restore_now clears the flag, so its value is kept to tell whether the picture must come
    // back.
    const bool was_armed = armed != 0;
    restore_now();

    // Only the default action stops the process, so it stands in for this handler during the stop.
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

    // Line modes first, then the resume string; the flag is set last, once there is something to
    // restore again.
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

std::size_t copy_sequence(std::array<char, max_sequence>& target, std::string_view source) {
    // A longer sequence is cut: of 600 bytes the first 512 are kept and 512 is returned.
    const std::size_t length = std::min(source.size(), target.size());
    std::copy_n(source.data(), length, target.data());
    return length;
}

}  // namespace

void arm_signal_restore(const RestorePlan& plan) {
    {
        const signals::BlockedSignals blocked;
        terminal_to_restore.fd = plan.fd;
        terminal_to_restore.saved = plan.saved;
        terminal_to_restore.active = plan.active;
        terminal_to_restore.leave_length = copy_sequence(terminal_to_restore.leave, plan.leave);
        terminal_to_restore.resume_length =
            copy_sequence(terminal_to_restore.resume, plan.resume);
        armed = 1;
        signals::set_output_cleanup(restore_now);
    }
    // Both handlers return to what they interrupted, so a read of the picture goes on.
    for (OwnHandler& own : own_handlers) {
        // Installing twice would save our own handler as the previous one, and disarming would
        // then put that back.
        if (!own.installed) {
            const signals::Handler handler = own.signal == SIGTSTP ? on_stop_signal : on_resize;
            own.installed = signals::install_handler(own.signal, handler, SA_RESTART, &own.previous);
        }
    }
    // An atexit registration can't be withdrawn, so it outlives disarming and is made once; a
    // failed one is tried again at the next arming.
    if (!exit_net_registered) {
        exit_net_registered = std::atexit(restore_at_exit) == 0;
    }
}

bool disarm_signal_restore() {
    signals::set_output_cleanup(nullptr);
    const bool was_armed = armed != 0;
    armed = 0;
    for (OwnHandler& own : own_handlers) {
        if (own.installed) {
            signals::restore_action(own.signal, own.previous);
            own.installed = false;
        }
    }
    // A request left over from this session must not show up in the next.
    redraw_requested = 0;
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
