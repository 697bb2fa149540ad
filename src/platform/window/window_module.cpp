// The window module's entry point, the one symbol the executable looks up in it.

#include <cstring>

#include "platform/output_modules.hpp"
#include "platform/window/window_output.hpp"

extern "C" triplane::platform::Output* triplane_make_window_output(
    const char* build, const triplane::platform::EmulatedAdapter* screen, const char* picture_name) {
    if (std::strcmp(build, triplane::platform::module_build_identity) != 0) {
        return nullptr;
    }
    return triplane::platform::make_window_output(*screen, picture_name).release();
}
