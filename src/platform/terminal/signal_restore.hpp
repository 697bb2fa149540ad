#pragma once
// Puts the terminal back when the process ends by a signal, stops on Ctrl-Z, or exits without
// leaving the mode: async-signal-safe handlers that write a prebuilt string and the saved line
// modes. Ending signals reach the restore through the program's signal set-up; Ctrl-Z and
// resizes have handlers of the terminal's own, armed while it is taken over.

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

// Arms the restore with `plan`, installing the handlers on first use. Called again, it only
// takes the new plan. The plan's strings are copied; each must be shorter than 512 bytes.
void arm_signal_restore(const RestorePlan& plan);

// Puts the previous handlers back. False when a handler or the exit safety net already
// restored the terminal, so nothing is left to do.
bool disarm_signal_restore();

// True once after the terminal was resized or the picture came back from a stop.
bool take_redraw_request();

}  // namespace triplane::platform::terminal
