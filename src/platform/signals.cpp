#include "platform/signals.hpp"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

namespace triplane::platform::signals {

namespace {

constexpr std::size_t max_removal_path = 4096;

// What an ending signal's handler reads, in static storage.
struct PreviousAction {
    struct sigaction action {};
    bool replaced = false;
};
std::array<PreviousAction, 65> previous_ending_actions{};

void (*volatile output_cleanup)() = nullptr;
std::array<char, max_removal_path> removal_path{};
volatile std::sig_atomic_t removal_armed = 0;

// Signals handled elsewhere or not at all: the uncatchable ones, the stops and the ones whose
// default action does not end the process.
bool ends_process_by_default(int signal_number) {
    switch (signal_number) {
        case SIGKILL:
        case SIGSTOP:
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
        case SIGCONT:
        case SIGCHLD:
        case SIGURG:
        case SIGWINCH:
        case SIGPIPE:
            return false;
        default:
            return true;
    }
}

// Runs the clean-ups once, then lets the signal take its previous action (normally the
// default: the process ends by it). The signal is blocked while this runs, so it is delivered
// again as soon as the handler returns.
void on_ending_signal(int signal_number) {
    if (removal_armed != 0) {
        removal_armed = 0;
        ::unlink(removal_path.data());
    }
    if (void (*cleanup)() = output_cleanup) {
        output_cleanup = nullptr;
        cleanup();
    }
    const PreviousAction& previous = previous_ending_actions[static_cast<std::size_t>(signal_number)];
    if (previous.replaced) {
        ::sigaction(signal_number, &previous.action, nullptr);
    } else {
        ::signal(signal_number, SIG_DFL);
    }
    ::raise(signal_number);
}

}  // namespace

bool install_handler(int signal_number, Handler handler, int flags, struct sigaction* previous) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigfillset(&action.sa_mask);
    if (::sigaction(signal_number, &action, nullptr) != 0) {
        return false;
    }
    if (previous != nullptr) {
        *previous = current;
    }
    return true;
}

void restore_action(int signal_number, const struct sigaction& previous) {
    ::sigaction(signal_number, &previous, nullptr);
}

void install_ending_handlers() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);

    const int last = SIGRTMAX;
    for (int signal_number = 1; signal_number <= last; ++signal_number) {
        if (signal_number > SIGSYS && signal_number < SIGRTMIN) {
            continue;  // reserved by the C library's threads
        }
        if (!ends_process_by_default(signal_number) ||
            static_cast<std::size_t>(signal_number) >= previous_ending_actions.size()) {
            continue;
        }
        PreviousAction& previous = previous_ending_actions[static_cast<std::size_t>(signal_number)];
        // SA_RESTART: a handler that chains to another one may return, and a read it
        // interrupted must then go on.
        previous.replaced =
            install_handler(signal_number, on_ending_signal, SA_RESTART, &previous.action);
    }
}

void set_output_cleanup(void (*cleanup)()) {
    const BlockedSignals blocked;
    output_cleanup = cleanup;
}

bool remove_on_ending_signal(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= removal_path.size()) {
        return false;
    }
    const BlockedSignals blocked;
    std::memcpy(removal_path.data(), path, length + 1);
    removal_armed = 1;
    return true;
}

void forget_removal() {
    const BlockedSignals blocked;
    removal_armed = 0;
}

BlockedSignals::BlockedSignals() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
}

BlockedSignals::~BlockedSignals() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace triplane::platform::signals
