#include "platform/headless_output.hpp"
#include "platform/output.hpp"
#if TRIPLANE_TERMINAL_OUTPUT
#include "platform/terminal/terminal_output.hpp"
#endif
#if TRIPLANE_WINDOW_OUTPUT
#include "platform/window/window_output.hpp"
#endif

namespace triplane::platform {

namespace {

// The outputs this build has; one left out of it is never available.
std::unique_ptr<Output> window_output([[maybe_unused]] const EmulatedAdapter& screen) {
#if TRIPLANE_WINDOW_OUTPUT
    return make_window_output(screen);
#else
    return nullptr;
#endif
}

std::unique_ptr<Output> terminal_output([[maybe_unused]] const EmulatedAdapter& screen) {
#if TRIPLANE_TERMINAL_OUTPUT
    return make_terminal_output(screen);
#else
    return nullptr;
#endif
}

bool user_at_terminal() {
#if TRIPLANE_TERMINAL_OUTPUT
    return stdout_is_controlling_terminal();
#else
    return false;
#endif
}

// A window where a desktop is reachable, else the terminal the user typed the command in.
std::unique_ptr<Output> make_automatic_output(const EmulatedAdapter& screen) {
    if (auto window = window_output(screen)) {
        return window;
    }
    if (user_at_terminal()) {
        return terminal_output(screen);
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<Output> make_output(OutputKind kind, const EmulatedAdapter& screen) {
    switch (kind) {
        case OutputKind::headless:
            return std::make_unique<HeadlessOutput>();
        case OutputKind::terminal:
            return terminal_output(screen);
        case OutputKind::window:
            return window_output(screen);
        case OutputKind::automatic:
            return make_automatic_output(screen);
        case OutputKind::unusable:
            return nullptr;
    }
    return nullptr;
}

}  // namespace triplane::platform
