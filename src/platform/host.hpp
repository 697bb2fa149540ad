#pragma once
// The host layer: sets itself up from the environment before the viewer runs, then serves the
// viewer's display and keyboard calls with the emulated adapter and the chosen output.

namespace triplane::platform {

// Reads the settings and opens the trace; exits with code 8 when the trace can't be had.
void start_host(int argc, char** argv);

}  // namespace triplane::platform
