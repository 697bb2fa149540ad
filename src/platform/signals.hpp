#pragma once
// Every signal disposition of the program is set here, and each call states its flags. A handler
// the program carries on from must restart interrupted reads (SA_RESTART): otherwise a resize or
// a return from Ctrl-Z while the picture is still arriving makes the read look like its end.

#include <signal.h>

namespace triplane::platform::signals {

using Handler = void (*)(int);

// Installs `handler` with exactly `flags`, every catchable signal blocked while it runs. A signal
// that was ignored stays ignored (false). `previous`, when given, receives the action replaced.
bool install_handler(int signal_number, Handler handler, int flags,
                     struct sigaction* previous = nullptr);

// Puts back an action that install_handler replaced.
void restore_action(int signal_number, const struct sigaction& previous);

// Set up once at start, before any output changes the terminal or any file is written:
// - SIGPIPE is ignored, so a write whose reader left fails and the run ends as a failure;
// - every other catchable signal whose default action ends the process (not ignored at start)
//   first runs the clean-ups below, then ends the process by that same signal.
void install_ending_handlers();

// The output's async-signal-safe clean-up (such as putting the terminal back), run by an ending
// signal before the process ends. Null clears it.
void set_output_cleanup(void (*cleanup)());

// The files an ending signal removes, such as temporaries written beside their targets, until
// forgotten. Several threads may each register one at a time; the table has
// `max_removals` slots. The path is copied (at most 4095 bytes). Returns the slot to forget
// later, or -1 when the path is too long or every slot is taken.
inline constexpr int max_removals = 64;
int remove_on_ending_signal(const char* path);
void forget_removal(int slot);

// Blocks every catchable signal while it lives, so state that a handler reads is never seen
// half written; the thread's mask is put back on destruction.
class BlockedSignals {
public:
    BlockedSignals();
    ~BlockedSignals();
    BlockedSignals(const BlockedSignals&) = delete;
    BlockedSignals& operator=(const BlockedSignals&) = delete;

private:
    sigset_t saved_{};
};

// Held by a thread while it creates a file an ending signal must remove and registers it with
// remove_on_ending_signal. Every signal is blocked in the thread meanwhile, and an ending signal
// taken on another thread waits for it (at most a second) before removing the registered files,
// so no file is created between that removal and the end of the process. Once an ending signal
// has begun, `allowed()` is false and the caller creates nothing.
class CreationWindow {
public:
    CreationWindow();
    ~CreationWindow();
    CreationWindow(const CreationWindow&) = delete;
    CreationWindow& operator=(const CreationWindow&) = delete;

    bool allowed() const { return allowed_; }

private:
    BlockedSignals blocked_;
    bool allowed_;
};

}  // namespace triplane::platform::signals
