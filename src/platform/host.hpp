#pragma once
// The host layer: sets itself up from the environment before the viewer runs, then serves the
// viewer's display and keyboard calls with the emulated adapter and the chosen output.

namespace triplane::platform {

// Sets up the program's signal handling, reads the settings and opens the trace; exits with code
// 8 when the trace can't be had. `picture_path` (null when there is none) is the file the viewer
// will show: the snapshot and the trace never write to it.
void start_host(const char* picture_path);

}  // namespace triplane::platform
