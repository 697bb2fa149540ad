#pragma once
// Blocks of 16 and 32 bytes moved and combined as one value, so that both compilers turn them
// into the same plain vector loads and stores (SSE2 on every x86-64, NEON on ARM; a 32-byte
// block is two 16-byte halves where the processor has nothing wider). Unaligned throughout.

#include <cstddef>
#include <cstdint>
#include <cstring>

typedef std::uint8_t block16 __attribute__((vector_size(16)));
typedef std::uint8_t block32 __attribute__((vector_size(32)));

template <typename Block>
[[gnu::always_inline]] inline Block load_block(const std::uint8_t* from) {
    Block block;
    std::memcpy(&block, from, sizeof block);
    return block;
}

template <typename Block>
[[gnu::always_inline]] inline void store_block(std::uint8_t* to, Block block) {
    std::memcpy(to, &block, sizeof block);
}

// `value` in every byte of a block at `to`. (Takes and returns no block, so the 32-byte one
// passes no vector between functions built for different processors.)
template <typename Block>
[[gnu::always_inline]] inline void store_splat(std::uint8_t* to, std::uint8_t value) {
    const Block block = Block{} + value;
    std::memcpy(to, &block, sizeof block);
}
