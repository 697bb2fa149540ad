// The terminal's input scanner and the probe's reply parser on arbitrary bytes in arbitrary
// splits. The first four bytes are the window's size in cells and pixels; after that each byte
// in turn is a split: its low four bits how many of the following bytes arrive next, its top bit
// whether the line then stays quiet. Every event must be a whole, well-formed piece of what
// arrived, in order, nothing lost or made up, and every reply folds into plausible traits.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/terminal/input_scanner.hpp"
#include "platform/terminal/terminal_probe.hpp"

namespace {

using triplane::platform::terminal::InputEvent;
using triplane::platform::terminal::InputScanner;
using triplane::platform::terminal::TerminalTraits;
using triplane::platform::terminal::WindowSize;

bool starts_with(const std::string& bytes, std::string_view prefix) {
    return bytes.compare(0, prefix.size(), prefix) == 0;
}

void check_event(const InputEvent& event) {
    FUZZ_CHECK(!event.bytes.empty());
    for (const int value : event.params) {
        FUZZ_CHECK(value >= 0);
    }
    switch (event.kind) {
        case InputEvent::Kind::device_attributes:
            FUZZ_CHECK(starts_with(event.bytes, "\x1b[?") && event.bytes.back() == 'c');
            break;
        case InputEvent::Kind::graphics_attributes:
            FUZZ_CHECK(starts_with(event.bytes, "\x1b[?") && event.bytes.back() == 'S');
            break;
        case InputEvent::Kind::window_report:
            FUZZ_CHECK(starts_with(event.bytes, "\x1b[") && event.bytes.back() == 't');
            FUZZ_CHECK(event.params.size() == 3);
            break;
        case InputEvent::Kind::graphics_reply:
            FUZZ_CHECK(starts_with(event.bytes, "\x1b_G"));
            break;
        case InputEvent::Kind::key:
            FUZZ_CHECK(event.params.empty());
            break;
        case InputEvent::Kind::other_reply:
            FUZZ_CHECK(event.bytes[0] == '\x1b' && event.bytes.size() >= 2);
            break;
    }
}

void check_traits(const TerminalTraits& traits) {
    FUZZ_CHECK(traits.colour_registers >= 0);
    FUZZ_CHECK((traits.cell.width == 0) == (traits.cell.height == 0));
    FUZZ_CHECK(traits.cell.width >= 0 && traits.cell.height >= 0);
    FUZZ_CHECK(traits.sixel_limit.width >= 0 && traits.sixel_limit.height >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    WindowSize window;
    window.columns = data[0] % 200;
    window.rows = data[1] % 100;
    window.pixel_width = data[2] * 16;
    window.pixel_height = data[3] * 16;
    std::size_t at = 4;

    InputScanner scanner;
    TerminalTraits traits;
    std::string arrived;
    std::string taken;
    auto drain = [&](bool quiet) {
        // Every event takes at least one byte, so this ends within the bytes that arrived.
        for (std::size_t events = 0; events <= arrived.size(); ++events) {
            const std::optional<InputEvent> event = scanner.next(quiet);
            if (!event) {
                return;
            }
            check_event(*event);
            taken += event->bytes;
            FUZZ_CHECK(taken.size() <= arrived.size());
            FUZZ_CHECK(arrived.compare(0, taken.size(), taken) == 0);
            triplane::platform::terminal::note_reply(traits, *event, window);
            check_traits(traits);
        }
        FUZZ_CHECK(!"the scanner gave more events than bytes arrived");
    };
    while (at < size) {
        const std::uint8_t split = data[at++];
        const std::size_t length = std::min<std::size_t>(split & 0x0F, size - at);
        const std::string_view chunk{reinterpret_cast<const char*>(data + at), length};
        at += length;
        arrived += chunk;
        scanner.feed(chunk);
        drain((split & 0x80) != 0);
        FUZZ_CHECK(scanner.has_partial() == (taken.size() < arrived.size()));
    }
    drain(true);
    FUZZ_CHECK(taken == arrived);
    FUZZ_CHECK(!scanner.has_partial());
    return 0;
}
