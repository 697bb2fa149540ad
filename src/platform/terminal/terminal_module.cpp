// The terminal module's entry point, the one symbol the executable looks up in it.

#include <cstring>

#include "platform/output_modules.hpp"
#include "platform/terminal/terminal_output.hpp"

extern "C" triplane::platform::TerminalOutput* triplane_make_terminal_output(
    const char* build, const triplane::platform::EmulatedAdapter* screen) {
    if (std::strcmp(build, triplane::platform::module_build_identity) != 0) {
        return nullptr;
    }
    return triplane::platform::make_terminal_output(*screen).release();
}
