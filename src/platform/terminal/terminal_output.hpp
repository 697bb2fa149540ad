#pragma once
// Shows the emulated screen on the controlling terminal and reads keys from it.

#include <memory>

#include "platform/output.hpp"

namespace triplane::platform {

class TerminalOutput : public Output {
public:
    // True when the terminal shows exact pixels (kitty graphics or sixel); false when the
    // picture is drawn in block symbols. Waits for the terminal's answers when they are still
    // on their way.
    virtual bool shows_pixels() = 0;
};

// Asks the controlling terminal what it can show, with its line modes changed for the answers
// and put back after them, even by a signal; nothing is printed. The answers are read when
// first needed (to paint, to tell whether it shows pixels, to leave), so they travel while the
// picture is read. Null when there is no controlling terminal that can show anything.
std::unique_ptr<TerminalOutput> make_terminal_output(const EmulatedAdapter& screen);

}  // namespace triplane::platform
