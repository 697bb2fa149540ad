#pragma once
// Shows the emulated screen on the controlling terminal and reads keys from it.

#include <memory>

#include "platform/output.hpp"

namespace triplane::platform {

// Null when there is no controlling terminal that can show anything.
std::unique_ptr<Output> make_terminal_output(const EmulatedAdapter& screen);

// True when standard output is the controlling terminal (a user at a shell).
bool stdout_is_controlling_terminal();

}  // namespace triplane::platform
