#pragma once
// One way of putting the screen on the terminal.

#include <functional>
#include <string>
#include <string_view>

#include "platform/emulated_adapter.hpp"
#include "platform/terminal/placement.hpp"

namespace triplane::platform::terminal {

class Painter {
public:
    virtual ~Painter() = default;

    // The bytes that show the whole screen on `grid`, cursor movement included; empty when
    // nothing fits.
    virtual std::string paint(const EmulatedAdapter& screen, const CellGrid& grid) = 0;

    // The same bytes handed to `write` piece by piece as they are made, so the terminal can take
    // the first while the rest is still being made. Stops at the first piece `write` refuses.
    using Sink = std::function<bool(std::string_view)>;
    virtual void paint_to(const EmulatedAdapter& screen, const CellGrid& grid, const Sink& write) {
        const std::string bytes = paint(screen, grid);
        if (!bytes.empty()) {
            write(bytes);
        }
    }

    // The bytes that remove what painting stored in the terminal beyond its text; sent before
    // the shell's screen comes back.
    virtual std::string erase() const { return {}; }
};

}  // namespace triplane::platform::terminal
