#include "platform/headless_output.hpp"
#include "platform/output.hpp"

namespace triplane::platform {

std::unique_ptr<Output> make_output(OutputKind kind, const EmulatedAdapter& /*screen*/) {
    switch (kind) {
        case OutputKind::headless:
            return std::make_unique<HeadlessOutput>();
        case OutputKind::automatic:  // no output yet that can show the screen to a person
        case OutputKind::terminal:
        case OutputKind::window:
        case OutputKind::unusable:
            return nullptr;
    }
    return nullptr;
}

}  // namespace triplane::platform
