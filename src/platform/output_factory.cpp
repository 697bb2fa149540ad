#include <cstdlib>

#include "platform/headless_output.hpp"
#include "platform/output.hpp"
#if TRIPLANE_TERMINAL_OUTPUT || TRIPLANE_WINDOW_OUTPUT
#include "platform/output_modules.hpp"
#include "platform/terminal/tty.hpp"
#endif

namespace triplane::platform {

namespace {

#if TRIPLANE_WINDOW_OUTPUT
bool is_set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}
#endif

// The outputs this build has; one left out of it is never available. A module is opened only
// where its output has a chance: a desktop named for the window, a terminal type for the
// terminal, so a run without them maps none of their libraries.
std::unique_ptr<Output> window_output([[maybe_unused]] const EmulatedAdapter& screen,
                                      [[maybe_unused]] std::string_view picture_name) {
#if TRIPLANE_WINDOW_OUTPUT
    if (is_set("DISPLAY") || is_set("WAYLAND_DISPLAY")) {
        return load_window_output(screen, picture_name);
    }
#endif
    return nullptr;
}

#if TRIPLANE_TERMINAL_OUTPUT

std::unique_ptr<TerminalOutput> terminal_output(const EmulatedAdapter& screen) {
    return terminal::terminal_type_is_drawable() ? load_terminal_output(screen) : nullptr;
}

// The terminal the command was typed in when it shows exact pixels; else a window where a
// desktop is reachable; else that terminal in block symbols. A viewer started from a desktop
// entry or a file manager has no terminal and gets the window.
std::unique_ptr<Output> make_automatic_output(const EmulatedAdapter& screen,
                                              std::string_view picture_name) {
    std::unique_ptr<TerminalOutput> terminal =
        terminal::stdout_is_controlling_terminal() ? terminal_output(screen) : nullptr;
    if (terminal && terminal->shows_pixels()) {
        return terminal;
    }
    if (auto window = window_output(screen, picture_name)) {
        return window;
    }
    return terminal;
}

#else

std::unique_ptr<Output> terminal_output(const EmulatedAdapter& /*screen*/) { return nullptr; }

std::unique_ptr<Output> make_automatic_output(const EmulatedAdapter& screen,
                                              std::string_view picture_name) {
    return window_output(screen, picture_name);
}

#endif

}  // namespace

std::unique_ptr<Output> make_output(OutputKind kind, const EmulatedAdapter& screen,
                                    std::string_view picture_name) {
    switch (kind) {
        case OutputKind::headless:
            return std::make_unique<HeadlessOutput>();
        case OutputKind::terminal:
            return terminal_output(screen);
        case OutputKind::window:
            return window_output(screen, picture_name);
        case OutputKind::automatic:
            return make_automatic_output(screen, picture_name);
        case OutputKind::unusable:
            return nullptr;
    }
    return nullptr;
}

}  // namespace triplane::platform
