#pragma once
// Splits what the terminal sends into keys and the terminal's replies to queries, so a reply is
// never taken for a key and a key's multi-byte sequence counts once.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace triplane::platform::terminal {

struct InputEvent {
    enum class Kind {
        key,                  // a key press (or the start of a paste)
        device_attributes,    // CSI ? Ps ; ... c
        window_report,        // CSI Ps ; Ps ; Ps t
        graphics_attributes,  // CSI ? Pi ; Ps ; Pv ... S
        graphics_reply,       // APC G ... ST (the kitty graphics protocol)
        other_reply,          // any other string or report the terminal sent unasked
    };
    Kind kind = Kind::key;
    std::string bytes;        // the whole sequence as received
    std::vector<int> params;  // numeric parameters of a control sequence, else empty
};

class InputScanner {
public:
    void feed(std::string_view bytes) { buffer_.append(bytes); }

    // The next complete event, if any. With `quiet` (nothing more arrived for a while), a lone
    // ESC is the Esc key and an unfinished sequence is taken as it stands.
    std::optional<InputEvent> next(bool quiet);

    // True when bytes wait that may still become one event.
    bool has_partial() const { return !buffer_.empty(); }

private:
    std::string buffer_;
};

}  // namespace triplane::platform::terminal
