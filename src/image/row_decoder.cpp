#include "image/row_decoder.hpp"

#include <cstdlib>
#include <cstring>

#include "image/run_byte.hpp"

namespace {

void fill_ones(std::uint8_t* out, std::uint16_t n) { std::memset(out, 0xFF, n); }

void fill_zeros(std::uint8_t* out, std::uint16_t n) { std::memset(out, 0x00, n); }

void literal_run(const std::uint8_t* data, std::uint8_t* out, std::uint16_t n) {
    std::memcpy(out, data, n);
}

void repeat_run(std::uint8_t value, std::uint8_t* out, std::uint16_t n) {
    for (std::uint16_t i = 0; i < n; ++i) {
        out[i] = value;
    }
}

}  // namespace

void decode_row(const std::uint8_t* packed, std::uint8_t* destination, std::uint16_t count) {
    if (count > max_decode_count) {
        std::abort();
    }
    std::uint16_t read_position = 0;
    std::uint16_t output_index = 0;
    while (output_index < count) {
        const std::uint8_t run_byte = packed[read_position++];
        const std::uint16_t n = run_length_of(run_byte);
        std::uint8_t* out = destination + output_index;
        switch (run_kind_of(run_byte)) {
            case run_kind::fill_ones:
                fill_ones(out, n);
                break;
            case run_kind::fill_zeros:
                fill_zeros(out, n);
                break;
            case run_kind::literal_run:
                literal_run(packed + read_position, out, n);
                read_position = static_cast<std::uint16_t>(read_position + n);
                break;
            case run_kind::repeat_run:
                repeat_run(packed[read_position++], out, n);
                break;
        }
        output_index = static_cast<std::uint16_t>(output_index + n);
    }
}
