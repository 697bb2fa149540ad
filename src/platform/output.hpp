#pragma once
// Where the emulated screen is shown. An output reads the screen from the adapter whenever it
// paints; the host tells it when a mode starts and ends and when the screen changed.

#include <memory>
#include <string_view>

#include "platform/emulated_adapter.hpp"
#include "platform/host_config.hpp"
#include "platform/video_modes.hpp"

namespace triplane::platform {

class Output {
public:
    virtual ~Output() = default;

    // Prepares to show `mode`; false when it can't, and then nothing has changed.
    // The adapter enters the mode only after this succeeds.
    virtual bool enter_mode(const VideoMode& mode) = 0;

    // The screen changed; repaint now or when next due.
    virtual void screen_changed() = 0;

    // Shows the screen completely, then blocks until one key is pressed (or its like).
    virtual void wait_key() = 0;

    // Back to the state the output found before the first enter_mode.
    virtual void leave_mode() = 0;
};

// The output `kind` asks for, showing `screen`; null when none can be had here.
// `picture_name` is the picture file's base name, for the window's title.
std::unique_ptr<Output> make_output(OutputKind kind, const EmulatedAdapter& screen,
                                    std::string_view picture_name);

}  // namespace triplane::platform
