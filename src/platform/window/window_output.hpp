#pragma once
// Shows the emulated screen in a desktop window (X11 or Wayland) and reads keys from it.

#include <memory>
#include <string_view>

#include "platform/output.hpp"

namespace triplane::platform {

// Null when no graphical display can be reached. The window is titled after `picture_name`,
// the picture file's base name.
std::unique_ptr<Output> make_window_output(const EmulatedAdapter& screen,
                                           std::string_view picture_name);

}  // namespace triplane::platform
