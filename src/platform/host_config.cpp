/*
 * Turns four environment variables into a HostConfig: two words become enum values, two paths are
 * copied as they stand.
 */
#include "platform/host_config.hpp"

#include <cstdlib>
#include <string_view>

namespace triplane::platform {

namespace {

// An unset variable and an empty one both give an empty view. The view points into the
// environment, so use it before that changes.
std::string_view setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view{} : std::string_view{value};
}

AdapterKind adapter_setting(std::string_view value) {
    if (value.empty() || value == "vga") {
        return AdapterKind::vga;
    }
    if (value == "cga") {
        return AdapterKind::cga;
    }
    return AdapterKind::none;  // "none", and any value we don't know
}

OutputKind output_setting(std::string_view value) {
    if (value.empty() || value == "auto") {
        return OutputKind::automatic;
    }
    if (value == "headless") {
        return OutputKind::headless;
    }
    if (value == "terminal") {
        return OutputKind::terminal;
    }
    if (value == "window") {
        return OutputKind::window;
    }
    // A word such as "Window" ends here, not at the default, since matching is case-sensitive.
    return OutputKind::unusable;
}

}  // namespace

HostConfig read_host_config() {
    HostConfig config;
    config.adapter = adapter_setting(setting("TRIPLANE_ADAPTER"));
    config.output = output_setting(setting("TRIPLANE_OUTPUT"));
    // Assigning to a std::string copies the text out of the environment.
    config.snapshot_path = setting("TRIPLANE_SNAPSHOT");
    config.trace_path = setting("TRIPLANE_TRACE");
    return config;
}

}  // namespace triplane::platform
