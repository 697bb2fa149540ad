#pragma once
// Unicode block symbols (solid, halves, quadrants) through libchafa, on the cell grid in the
// monitor's shape. Each cell's two colours are screen colours under the cell, or the nearest the
// terminal has to them: nothing is blended, so an eight-colour picture shows in eight colours.

#include <memory>

#include "platform/terminal/painter.hpp"

namespace triplane::platform::terminal {

enum class SymbolColours { truecolor, indexed_256, indexed_16, indexed_8 };

struct ColourHints {
    bool in_multiplexer_tmux = false;    // TMUX set: tmux takes 24-bit colour and converts it
    bool in_multiplexer_screen = false;  // STY set: GNU screen, 256 colours at best
};

// The colours to use, from chafa's reading of the environment and the multiplexer hints.
SymbolColours detect_symbol_colours(const ColourHints& hints);

std::unique_ptr<Painter> make_symbol_painter(SymbolColours colours);

}  // namespace triplane::platform::terminal
