#pragma once
// The exit code of every failed run, the host's own failures included.

namespace triplane::platform {

inline constexpr int host_failure_exit = 8;

}  // namespace triplane::platform
