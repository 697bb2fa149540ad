#include "platform/terminal/terminal_probe.hpp"

#include <algorithm>
#include <string>

#include "platform/terminal/size_limits.hpp"

namespace triplane::platform::terminal {

namespace {

constexpr std::chrono::milliseconds reply_deadline{300};
constexpr int kitty_query_id = 31;

}  // namespace

PixelSize cell_from_window(const WindowSize& size) {
    if (size.columns <= 0 || size.rows <= 0) {
        return {};
    }
    const PixelSize cell{size.pixel_width / size.columns, size.pixel_height / size.rows};
    return plausible_cell(cell) ? cell : PixelSize{};
}

void note_reply(TerminalTraits& traits, const InputEvent& reply, const WindowSize& window) {
    const std::vector<int>& p = reply.params;
    switch (reply.kind) {
        case InputEvent::Kind::device_attributes:
            // The first value is the terminal's class; the features follow it.
            if (p.size() > 1 && std::find(p.begin() + 1, p.end(), 4) != p.end()) {
                traits.sixel = true;
            }
            break;
        case InputEvent::Kind::graphics_reply:
            if (reply.bytes.find("i=" + std::to_string(kitty_query_id) + ";OK") !=
                std::string::npos) {
                traits.kitty_graphics = true;
            }
            break;
        case InputEvent::Kind::window_report: {
            // 6: one cell's height and width; 4: the text area's.
            PixelSize cell;
            if (p[0] == 6) {
                cell = {p[2], p[1]};
            } else if (p[0] == 4 && window.columns > 0 && window.rows > 0) {
                cell = {p[2] / window.columns, p[1] / window.rows};
            }
            if (plausible_cell(cell) && (p[0] == 6 || traits.cell.width == 0)) {
                traits.cell = cell;
            }
            break;
        }
        case InputEvent::Kind::graphics_attributes:
            // Item 1: colour registers; item 2: largest sixel image. Status 0 is success.
            if (p.size() >= 3 && p[0] == 1 && p[1] == 0) {
                traits.colour_registers = p[2];
            } else if (p.size() >= 4 && p[0] == 2 && p[1] == 0 && p[2] > 0 && p[3] > 0) {
                traits.sixel_limit = {p[2], p[3]};
            }
            break;
        default:
            break;
    }
}

Probe start_probe(const Tty& tty, const ProbeHints& hints) {
    Probe probe;
    probe.window = tty.window_size();
    probe.traits.cell = cell_from_window(probe.window);
    if (hints.console) {
        return probe;  // text cells only, whatever it answers
    }
    std::string queries;
    if (!hints.multiplexer) {
        queries += "\x1b_Gi=" + std::to_string(kitty_query_id) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    }
    if (probe.traits.cell.width == 0) {
        queries += "\x1b[16t\x1b[14t";
    }
    // The sixel colour registers and largest image are asked for in the same round trip: a
    // terminal that knows no sixel ignores the question like any control sequence it does not
    // know, and the answer matters only when the attributes say sixel. The device attributes
    // come last: every terminal answers them, and replies come in the order of the questions.
    queries += "\x1b[?1;1;0S\x1b[?2;1;0S\x1b[c";
    probe.awaiting_replies = tty.write_all(queries);
    probe.sent = std::chrono::steady_clock::now();
    return probe;
}

void finish_probe(Probe& probe, TerminalInput& input) {
    if (!probe.awaiting_replies) {
        return;
    }
    probe.awaiting_replies = false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        probe.sent + reply_deadline - std::chrono::steady_clock::now());
    // At least a moment, so replies already waiting in the terminal are still read.
    input.collect_replies(std::max(left, std::chrono::milliseconds{1}),
                          [&](const InputEvent& reply) {
                              note_reply(probe.traits, reply, probe.window);
                              return reply.kind == InputEvent::Kind::device_attributes;
                          });
}

}  // namespace triplane::platform::terminal
