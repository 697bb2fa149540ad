#pragma once
// Codes `count` decoded bytes into runs that decode_row expands back exactly, in the fewest
// packed bytes the four run kinds allow; the last run ends at the count. Returns the number of
// packed bytes written; `packed` needs room for encoded_size_limit(count) bytes. `count` is at
// most max_decode_count (24570), the longest row a file can have; a larger count is the caller's
// fault and stops the process at once rather than overrunning the encoder's tables and wrapping
// its 16-bit length. Equal rows always give the same bytes.

#include <cstddef>
#include <cstdint>

#include "image/image_format.hpp"

// The fewest bytes are never more than a coding of literals alone takes: the bytes and a run
// byte for every 64 of them, plus one for a last shorter literal.
constexpr std::size_t encoded_size_limit(std::size_t count) { return count + count / 64 + 1; }

std::uint16_t encode_row(const std::uint8_t* decoded, std::uint16_t count, std::uint8_t* packed);
