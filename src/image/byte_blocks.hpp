#pragma once
// Blocks of 16 and 32 bytes read, written and combined as one value, so that both compilers
// turn them into the same single vector loads and stores (SSE2 on every x86-64, NEON on ARM; a
// 32-byte block is two 16-byte halves where the processor has nothing wider). The block types
// may sit at any address and alias any bytes, so they are used straight on a buffer's bytes.
// (Plain functions, not templates: a template argument would lose the types' attributes.)

#include <cstdint>

typedef std::uint8_t block16 __attribute__((vector_size(16), aligned(1), may_alias));
typedef std::uint8_t block32 __attribute__((vector_size(32), aligned(1), may_alias));

[[gnu::always_inline]] inline void copy_block16(std::uint8_t* to, const std::uint8_t* from) {
    *reinterpret_cast<block16*>(to) = *reinterpret_cast<const block16*>(from);
}

[[gnu::always_inline]] inline void copy_block32(std::uint8_t* to, const std::uint8_t* from) {
    *reinterpret_cast<block32*>(to) = *reinterpret_cast<const block32*>(from);
}

// `value` in every byte of the block at `to`.
[[gnu::always_inline]] inline void splat_block16(std::uint8_t* to, std::uint8_t value) {
    *reinterpret_cast<block16*>(to) = block16{} + value;
}

[[gnu::always_inline]] inline void splat_block32(std::uint8_t* to, std::uint8_t value) {
    *reinterpret_cast<block32*>(to) = block32{} + value;
}

// The bytes of three blocks ANDed together.
[[gnu::always_inline]] inline void and_block16(std::uint8_t* to, const std::uint8_t* a,
                                               const std::uint8_t* b, const std::uint8_t* c) {
    *reinterpret_cast<block16*>(to) = *reinterpret_cast<const block16*>(a) &
                                      *reinterpret_cast<const block16*>(b) &
                                      *reinterpret_cast<const block16*>(c);
}
