#pragma once
// The run byte that starts every run of a packed row: kind in bits 7-6, length - 1 in bits 5-0.

#include <cstdint>

enum class run_kind : std::uint8_t {
    repeat_run = 0,   // one value byte follows, written n times
    literal_run = 1,  // n data bytes follow, copied as they are
    fill_zeros = 2,   // n bytes of 0x00, no data
    fill_ones = 3,    // n bytes of 0xFF, no data
};

constexpr run_kind run_kind_of(std::uint8_t run_byte) {
    return static_cast<run_kind>(run_byte >> 6);
}

constexpr std::uint16_t run_length_of(std::uint8_t run_byte) {
    return static_cast<std::uint16_t>((run_byte & 0x3F) + 1);
}

constexpr std::uint8_t make_run_byte(run_kind kind, std::uint16_t length) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(kind) << 6) | ((length - 1) & 0x3F));
}
