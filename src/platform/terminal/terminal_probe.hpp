#pragma once
// Asks the terminal what it can show: its device attributes (4 means sixel), the kitty graphics
// query, sixel colour registers and size limit, and the cell size in pixels. A terminal that
// does not answer costs at most the probe's short deadline.

#include <chrono>

#include "platform/terminal/input_scanner.hpp"
#include "platform/terminal/scaling.hpp"
#include "platform/terminal/terminal_input.hpp"
#include "platform/terminal/tty.hpp"

namespace triplane::platform::terminal {

struct TerminalTraits {
    bool kitty_graphics = false;
    bool sixel = false;
    int colour_registers = 0;  // 0: not told
    PixelSize sixel_limit;     // zero: not told
    PixelSize cell;            // pixels of one cell; zero: unknown
};

struct ProbeHints {
    // Inside tmux or screen (or a terminal named like them): the kitty query is not sent, as
    // these would show it or take it for a title.
    bool multiplexer = false;
    bool console = false;  // the Linux console understands no query beyond its attributes
};

// The cell size the kernel's window size gives, where plausible; else zero.
PixelSize cell_from_window(const WindowSize& size);

// Folds one reply into `traits`; `window` is the size the cell-size replies are divided by.
void note_reply(TerminalTraits& traits, const InputEvent& reply, const WindowSize& window);

// The questions asked and what is known before their replies.
struct Probe {
    TerminalTraits traits;
    WindowSize window;  // the size the cell-size replies are divided by
    bool awaiting_replies = false;
    std::chrono::steady_clock::time_point sent{};
};

// Sends every question in one write and returns without waiting, so the replies can travel
// while the picture is read.
Probe start_probe(const Tty& tty, const ProbeHints& hints);

// Reads the replies into `probe.traits` until the last has come or the short deadline after
// they were asked for has passed. Does nothing the second time.
void finish_probe(Probe& probe, TerminalInput& input);

}  // namespace triplane::platform::terminal
