#pragma once
// The exit codes of a run. A display or keyboard service that fails on its own ends the run with
// the viewer's failure code, so every failure looks the same to the caller.

inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 8;
