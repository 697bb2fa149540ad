#include "platform/headless_output.hpp"
#include "platform/output.hpp"
#include "platform/terminal/terminal_output.hpp"
#include "platform/window/window_output.hpp"

namespace triplane::platform {

namespace {

// A window where a desktop is reachable, else the terminal the user typed the command in.
std::unique_ptr<Output> make_automatic_output(const EmulatedAdapter& screen) {
    if (auto window = make_window_output(screen)) {
        return window;
    }
    if (stdout_is_controlling_terminal()) {
        return make_terminal_output(screen);
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<Output> make_output(OutputKind kind, const EmulatedAdapter& screen) {
    switch (kind) {
        case OutputKind::headless:
            return std::make_unique<HeadlessOutput>();
        case OutputKind::terminal:
            return make_terminal_output(screen);
        case OutputKind::window:
            return make_window_output(screen);
        case OutputKind::automatic:
            return make_automatic_output(screen);
        case OutputKind::unusable:
            return nullptr;
    }
    return nullptr;
}

}  // namespace triplane::platform
