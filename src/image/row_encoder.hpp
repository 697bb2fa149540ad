#pragma once
// Codes `count` decoded bytes into runs that decode_row expands back exactly.
// Returns the number of packed bytes written; `packed` needs room for
// encoded_size_limit(count) bytes.

#include <cstddef>
#include <cstdint>

// Every run costs no more packed bytes than it covers, except a literal's run byte when no
// cheaper run follows to pay for it: at most one per 64 literal bytes, plus the last literal.
constexpr std::size_t encoded_size_limit(std::size_t count) { return count + count / 64 + 1; }

std::uint16_t encode_row(const std::uint8_t* decoded, std::uint16_t count, std::uint8_t* packed);
