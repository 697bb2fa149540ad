#include "platform/terminal/terminal_output.hpp"

namespace triplane::platform {

std::unique_ptr<Output> make_terminal_output(const EmulatedAdapter& /*screen*/) { return nullptr; }

bool stdout_is_controlling_terminal() { return false; }

}  // namespace triplane::platform
