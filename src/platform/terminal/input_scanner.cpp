/*
 * Cuts the terminal's byte stream into events. Fed bytes gather in one buffer and next() works at
 * its front: the byte after an ESC picks the rule that finds the end of the sequence, and npos
 * means that end has not arrived. Bytes leave the buffer only once the event's length is settled,
 * so a call that comes too early changes nothing and can be repeated after more input. One read
 * can hold several events, so next() has to be called until it returns nothing.
 */
#include "platform/terminal/input_scanner.hpp"

namespace triplane::platform::terminal {

namespace {

constexpr char escape = '\x1b';

// Length of the UTF-8 character that starts with `lead`; 1 for anything else.
std::size_t utf8_length(unsigned char lead) {
    // Bytes that cannot lead a valid character (0x80 to 0xc1, 0xf5 and up) count as one, so a
    // stray byte passes alone instead of holding up what follows.
    if (lead >= 0xf0 && lead <= 0xf4) {
        return 4;
    }
    if (lead >= 0xe0) {
        return lead <= 0xef ? 3 : 1;
    }
    if (lead >= 0xc2) {
        return 2;
    }
    return 1;
}

bool is_continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// End (exclusive) of a control sequence starting at ESC [ at offset 0; npos while incomplete.
std::size_t csi_end(std::string_view bytes) {
    // Starts behind the '[', which itself lies in the final-byte range and would end the sequence
    // at once.
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x40 && c <= 0x7e) {
            return i + 1;
        }
        if (c < 0x20 || c > 0x7e) {
            return i;  // broken off: the sequence ends before the stray byte
        }
    }
    return std::string_view::npos;
}

// End (exclusive) of a string (APC, DCS, OSC) ended by ST or BEL; npos while incomplete.
std::size_t string_end(std::string_view bytes) {
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        if (bytes[i] == '\a') {
            return i + 1;
        }
        // An ESC that is the last byte so far may be the first half of ST, so the loop runs out
        // and npos asks for more.
        if (bytes[i] == escape && i + 1 < bytes.size() && bytes[i + 1] == '\\') {
            return i + 2;
        }
    }
    return std::string_view::npos;
}

std::vector<int> numeric_params(std::string_view params) {
    std::vector<int> values;
    int value = 0;
    bool any = false;
    for (const char c : params) {
        if (c >= '0' && c <= '9') {
            // Once the value reaches 100000 further digits are dropped, so the int cannot
            // overflow: 1234567 gives 123456.
            if (value < 100000) {
                value = value * 10 + (c - '0');
            }
            any = true;
        } else if (c == ';') {
            values.push_back(value);
            value = 0;
            any = false;
        }
    }
    // No parameters give an empty list, but an empty field counts as 0: "1;" gives 1 and 0.
    if (any || !values.empty()) {
        values.push_back(value);
    }
    return values;
}

InputEvent classify_csi(std::string bytes) {
    InputEvent event;
    const char final_byte = bytes.back();
    const bool private_marker = bytes.size() > 2 && bytes[2] == '?';
    // Leaves what stands between the introducer and the last byte: "4;600;800" from ESC [
    // 4;600;800t, whose three values make it a window report.
    const std::string_view params =
        std::string_view{bytes}.substr(private_marker ? 3 : 2, bytes.size() - (private_marker ? 4 : 3));
    event.params = numeric_params(params);
    if (private_marker && final_byte == 'c') {
        event.kind = InputEvent::Kind::device_attributes;
    } else if (private_marker && final_byte == 'S') {
        event.kind = InputEvent::Kind::graphics_attributes;
    } else if (!private_marker && final_byte == 't' && event.params.size() == 3) {
        event.kind = InputEvent::Kind::window_report;
    } else if (private_marker) {
        // Mode and status reports: no key sends a private marker.
        event.kind = InputEvent::Kind::other_reply;
    } else {
        event.kind = InputEvent::Kind::key;  // arrows, function keys, keypad, paste start
        event.params.clear();
    }
    event.bytes = std::move(bytes);
    return event;
}

}  // namespace

std::optional<InputEvent> InputScanner::next(bool quiet) {
    if (buffer_.empty()) {
        return std::nullopt;
    }
    std::size_t length = 0;
    std::optional<InputEvent::Kind> kind;
    bool is_csi = false;
    const std::string_view bytes{buffer_};
    if (bytes[0] == escape) {
        if (bytes.size() == 1) {
            if (!quiet) {
                return std::nullopt;
            }
            length = 1;
        } else if (bytes[1] == '[') {
            length = csi_end(bytes);
            is_csi = true;
        } else if (bytes[1] == '_' || bytes[1] == 'P' || bytes[1] == ']') {
            length = string_end(bytes);
            kind = bytes[1] == '_' && bytes.size() > 2 && bytes[2] == 'G'
                       ? InputEvent::Kind::graphics_reply
                       : InputEvent::Kind::other_reply;
        } else if (bytes[1] == 'O') {
            length = bytes.size() >= 3 ? 3 : std::string_view::npos;
        } else {
            // Alt with a key: ESC, then one character.
            const std::size_t character = utf8_length(static_cast<unsigned char>(bytes[1]));
            length = bytes.size() >= 1 + character ? 1 + character : std::string_view::npos;
        }
        if (length == std::string_view::npos) {
            if (!quiet) {
                return std::nullopt;
            }
            length = bytes.size();  // cut short: take what came as one event
        }
    } else {
        length = utf8_length(static_cast<unsigned char>(bytes[0]));
        std::size_t i = 1;
        // Stops at the first byte that does not continue the character, so one broken off by other
        // input is taken as far as it goes and the next event starts at the intruder.
        while (i < length && i < bytes.size() && is_continuation(static_cast<unsigned char>(bytes[i]))) {
            ++i;
        }
        if (i < length && i == bytes.size() && !quiet) {
            return std::nullopt;
        }
        length = i;
    }
    // Copied out before the erase, which invalidates the view `bytes`.
    std::string taken = buffer_.substr(0, length);
    buffer_.erase(0, length);
    // A bare ESC [ has no final byte to classify, so it stays a key.
    if (is_csi && taken.size() >= 3) {
        return classify_csi(std::move(taken));
    }
    InputEvent event;
    event.kind = kind.value_or(InputEvent::Kind::key);
    event.bytes = std::move(taken);
    return event;
}

}  // namespace triplane::platform::terminal
