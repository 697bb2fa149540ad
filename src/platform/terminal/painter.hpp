#pragma once
// One way of putting the screen on the terminal.

#include <string>

#include "platform/emulated_adapter.hpp"
#include "platform/terminal/placement.hpp"

namespace triplane::platform::terminal {

class Painter {
public:
    virtual ~Painter() = default;

    // The bytes that show the whole screen on `grid`, cursor movement included; empty when
    // nothing fits.
    virtual std::string paint(const EmulatedAdapter& screen, const CellGrid& grid) = 0;

    // The bytes that remove what painting stored in the terminal beyond its text; sent before
    // the shell's screen comes back.
    virtual std::string erase() const { return {}; }
};

}  // namespace triplane::platform::terminal
