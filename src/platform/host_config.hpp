#pragma once
// How the host layer is set up: from the environment only, so the viewer's command line stays
// its own. Values are lower-case words; empty or unset means the default.

#include <string>

#include "platform/emulated_adapter.hpp"

namespace triplane::platform {

enum class OutputKind {
    automatic,  // an output that can really show the screen to a person
    headless,   // screen in memory only; keys are pressed at once
    terminal,   // the controlling terminal
    window,     // a desktop window
    unusable,   // an unknown setting: no mode can be shown
};

struct HostConfig {
    AdapterKind adapter = AdapterKind::vga;
    OutputKind output = OutputKind::automatic;
    std::string snapshot_path;  // empty: no snapshot
    std::string trace_path;     // empty: no trace
};

// Reads TRIPLANE_ADAPTER, TRIPLANE_OUTPUT, TRIPLANE_SNAPSHOT and TRIPLANE_TRACE.
HostConfig read_host_config();

}  // namespace triplane::platform
