#pragma once
// Keeps the screen in memory only; every key wait returns at once, as if a key was pressed.

#include "platform/output.hpp"

namespace triplane::platform {

class HeadlessOutput final : public Output {
public:
    bool enter_mode(const VideoMode& /*mode*/) override { return true; }
    void screen_changed() override {}
    void wait_key() override {}
    void leave_mode() override {}
};

}  // namespace triplane::platform
