#include "image/row_encoder.hpp"

#include <cstring>

#include "image/image_format.hpp"
#include "image/run_byte.hpp"

namespace {

// Length of the run of equal bytes at `bytes`, at most one run's length.
std::uint16_t equal_bytes_at(const std::uint8_t* bytes, std::uint16_t available) {
    const std::uint16_t limit = available < max_run_length ? available : max_run_length;
    std::uint16_t n = 1;
    while (n < limit && bytes[n] == bytes[0]) {
        ++n;
    }
    return n;
}

struct packed_writer {
    std::uint8_t* packed;
    std::uint16_t length = 0;
    const std::uint8_t* literal = nullptr;  // pending literal bytes, not yet written
    std::uint16_t literal_length = 0;

    void emit(std::uint8_t byte) { packed[length++] = byte; }

    void flush_literal() {
        if (literal_length == 0) {
            return;
        }
        emit(make_run_byte(run_kind::literal_run, literal_length));
        std::memcpy(packed + length, literal, literal_length);
        length = static_cast<std::uint16_t>(length + literal_length);
        literal_length = 0;
    }

    void add_literal(const std::uint8_t* byte) {
        if (literal_length == 0) {
            literal = byte;
        }
        if (++literal_length == max_run_length) {
            flush_literal();
        }
    }
};

}  // namespace

std::uint16_t encode_row(const std::uint8_t* decoded, std::uint16_t count, std::uint8_t* packed) {
    packed_writer writer{packed};
    std::uint16_t i = 0;
    while (i < count) {
        const std::uint8_t value = decoded[i];
        const std::uint16_t n = equal_bytes_at(decoded + i, static_cast<std::uint16_t>(count - i));
        const bool fill_value = value == 0xFF || value == 0x00;
        // A lone fill byte joins a pending literal: a new literal after it would cost a byte more.
        if (fill_value && (n >= 2 || writer.literal_length == 0)) {
            writer.flush_literal();
            writer.emit(make_run_byte(value == 0xFF ? run_kind::fill_ones : run_kind::fill_zeros, n));
        } else if (n >= 3) {  // shorter repeats cost no less than extending a literal
            writer.flush_literal();
            writer.emit(make_run_byte(run_kind::repeat_run, n));
            writer.emit(value);
        } else {
            writer.add_literal(decoded + i);
            ++i;
            continue;
        }
        i = static_cast<std::uint16_t>(i + n);
    }
    writer.flush_literal();
    return writer.length;
}
