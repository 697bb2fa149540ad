#pragma once
// The window and the terminal outputs are modules of their own, opened only when one is chosen,
// so a run that uses neither maps none of their libraries (SDL, libchafa, libsixel).
//
// A module takes from the executable what holds process-wide state: the signal dispositions
// and their clean-up slots, the terminal's line modes and their restore, and the adapter it
// shows. The executable exports those symbols and the module leaves them undefined, so there is
// one copy of each. Each module has one entry point with C linkage; its first argument is the
// executable's build identity, and a module built otherwise answers null and does nothing else.

#include <memory>
#include <string_view>

#include "platform/emulated_adapter.hpp"
#include "platform/module_build.hpp"
#include "platform/output.hpp"
#include "platform/terminal/terminal_output.hpp"

extern "C" {

// Null when no desktop can be reached, or `build` is not the module's own build identity.
triplane::platform::Output* triplane_make_window_output(
    const char* build, const triplane::platform::EmulatedAdapter* screen, const char* picture_name);

// Null when the controlling terminal can show nothing, or `build` is not the module's own.
triplane::platform::TerminalOutput* triplane_make_terminal_output(
    const char* build, const triplane::platform::EmulatedAdapter* screen);
}

namespace triplane::platform {

// Identifies the build the executable and its modules come from: version, compiler and the
// options that change what the shared types look like.
inline constexpr const char* module_build_identity = TRIPLANE_MODULE_BUILD;

// The outputs that live in modules, each null when its module is missing, refuses this build or
// can't show anything here.
std::unique_ptr<Output> load_window_output(const EmulatedAdapter& screen,
                                           std::string_view picture_name);
std::unique_ptr<TerminalOutput> load_terminal_output(const EmulatedAdapter& screen);

}  // namespace triplane::platform
