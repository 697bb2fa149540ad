#include "platform/window/window_output.hpp"

namespace triplane::platform {

std::unique_ptr<Output> make_window_output(const EmulatedAdapter& /*screen*/) { return nullptr; }

}  // namespace triplane::platform
