#include "platform/signals.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <ctime>
#include <cstring>
#include <mutex>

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

// A slot is claimed by a thread under removal_claims, filled, then armed; the handler only reads
// armed slots. Lock-free atomics keep that safe inside a signal handler.
struct RemovalSlot {
    std::array<char, max_removal_path> path{};
    std::atomic<bool> claimed{false};
    std::atomic<bool> armed{false};
};
static_assert(std::atomic<bool>::is_always_lock_free);
std::array<RemovalSlot, max_removals> removal_slots{};
std::mutex removal_claims;

// Files being created and registered right now, and whether an ending signal has begun; the
// handler sets the flag before it reads the count, a creating thread counts itself before it
// reads the flag, so one of them always sees the other.
std::atomic<int> creations_in_progress{0};
std::atomic<bool> ending_begun{false};
static_assert(std::atomic<int>::is_always_lock_free);

void wait_for_creations() {
    constexpr int max_waits = 1000;
    const struct timespec one_millisecond {0, 1'000'000};
    for (int waits = 0; creations_in_progress.load() != 0 && waits < max_waits; ++waits) {
        ::nanosleep(&one_millisecond, nullptr);
    }
}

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
    ending_begun.store(true);
    wait_for_creations();
    for (RemovalSlot& slot : removal_slots) {
        if (slot.armed.exchange(false)) {
            ::unlink(slot.path.data());
        }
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

    // SA_RESTART: a handler that chains to another one may return, and a read it interrupted
    // must then go on.
    struct sigaction ending {};
    ending.sa_handler = on_ending_signal;
    ending.sa_flags = SA_RESTART;
    sigfillset(&ending.sa_mask);
    // One call a signal sets the handler and reads what it replaced; one that was ignored is
    // put back. Signals stay blocked meanwhile, so none arrives between the two.
    const BlockedSignals blocked;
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
        if (::sigaction(signal_number, &ending, &previous.action) != 0) {
            continue;
        }
        previous.replaced = previous.action.sa_handler != SIG_IGN;
        if (!previous.replaced) {
            ::sigaction(signal_number, &previous.action, nullptr);
        }
    }
}

void set_output_cleanup(void (*cleanup)()) {
    const BlockedSignals blocked;
    output_cleanup = cleanup;
}

int remove_on_ending_signal(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= max_removal_path) {
        return -1;
    }
    const BlockedSignals blocked;
    const std::lock_guard<std::mutex> lock{removal_claims};
    for (std::size_t i = 0; i < removal_slots.size(); ++i) {
        RemovalSlot& slot = removal_slots[i];
        if (!slot.claimed.load()) {
            slot.claimed.store(true);
            std::memcpy(slot.path.data(), path, length + 1);
            slot.armed.store(true);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void forget_removal(int slot) {
    if (slot < 0 || slot >= max_removals) {
        return;
    }
    const BlockedSignals blocked;
    const std::lock_guard<std::mutex> lock{removal_claims};
    RemovalSlot& removal = removal_slots[static_cast<std::size_t>(slot)];
    removal.armed.store(false);
    removal.claimed.store(false);
}

BlockedSignals::BlockedSignals() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
}

BlockedSignals::~BlockedSignals() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

CreationWindow::CreationWindow() {
    creations_in_progress.fetch_add(1);
    allowed_ = !ending_begun.load();
}

CreationWindow::~CreationWindow() { creations_in_progress.fetch_sub(1); }

}  // namespace triplane::platform::signals
