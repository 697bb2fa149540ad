#pragma once
// Puts the terminal back when the process ends by a signal, stops on Ctrl-Z, or exits without
// leaving the mode: async-signal-safe handlers that write a prebuilt string and the saved line
// modes, then let the signal's previous action (normally the default) happen.

#include <termios.h>

#include <string_view>

namespace triplane::platform::terminal {

struct RestorePlan {
    int fd = -1;
    termios saved{};          // the shell's line modes
    termios active{};         // the picture's, set again after a stop
    std::string_view leave;   // back to the shell's screen
    std::string_view resume;  // back to the picture's screen after a stop
};

// Installs the handlers (where the signal is not ignored) and the exit safety net.
// The plan's strings are copied; each must be shorter than 512 bytes.
void arm_signal_restore(const RestorePlan& plan);

// Puts the previous handlers back. False when a handler or the exit safety net already
// restored the terminal, so nothing is left to do.
bool disarm_signal_restore();

// True once after the terminal was resized or the picture came back from a stop.
bool take_redraw_request();

}  // namespace triplane::platform::terminal
