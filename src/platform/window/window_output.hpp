#pragma once
// Shows the emulated screen in a desktop window (X11 or Wayland) and reads keys from it.

#include <memory>

#include "platform/output.hpp"

namespace triplane::platform {

// Null when no graphical display can be reached.
std::unique_ptr<Output> make_window_output(const EmulatedAdapter& screen);

}  // namespace triplane::platform
