#include "platform/headless_output.hpp"
#include "platform/output.hpp"
#if TRIPLANE_TERMINAL_OUTPUT
#include "platform/terminal/terminal_output.hpp"
#include "platform/terminal/tty.hpp"
#endif
#if TRIPLANE_WINDOW_OUTPUT
#include "platform/window/window_output.hpp"
#endif

namespace triplane::platform {

namespace {

// The outputs this build has; one left out of it is never available.
std::unique_ptr<Output> window_output([[maybe_unused]] const EmulatedAdapter& screen,
                                      [[maybe_unused]] std::string_view picture_name) {
#if TRIPLANE_WINDOW_OUTPUT
    return make_window_output(screen, picture_name);
#else
    return nullptr;
#endif
}

#if TRIPLANE_TERMINAL_OUTPUT

std::unique_ptr<Output> terminal_output(const EmulatedAdapter& screen) {
    return make_terminal_output(screen);
}

// The terminal the command was typed in when it shows exact pixels; else a window where a
// desktop is reachable; else that terminal in block symbols. A viewer started from a desktop
// entry or a file manager has no terminal and gets the window.
std::unique_ptr<Output> make_automatic_output(const EmulatedAdapter& screen,
                                              std::string_view picture_name) {
    std::unique_ptr<TerminalOutput> terminal =
        terminal::stdout_is_controlling_terminal() ? make_terminal_output(screen) : nullptr;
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
