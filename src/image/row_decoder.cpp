#include "image/row_decoder.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "image/byte_blocks.hpp"
#include "image/run_byte.hpp"

// A run that starts with at least `room` bytes left before the count can be written as a fixed
// block of up to `room` bytes: whatever lands past its own end but below the count belongs to
// runs still to come, which overwrite it. So the row is decoded in three stretches. While 64
// bytes are left, a fill is one 64-byte block and a repeat one 16-byte block (64 when longer);
// while 16 are left, runs of up to 16 bytes are one 16-byte block; short literals take one 8-byte
// store in both. Everything else, and every run of the last 15 bytes, is written to its exact
// length, so nothing lands past the run that reaches the count. Packed bytes are always read
// exactly: nothing beyond the data of the last run.
//
// The positions are pointers rather than 16-bit indices: with the count at most
// max_decode_count no position can pass 65535, so the two agree on every row.

#define ROW_DECODER_INLINE [[gnu::always_inline]] inline

namespace {

// Fixed sizes, so these compile to plain (vector) stores: inlined into each build of decode_row,
// the AVX2 one stores 32 bytes at a time (g++ splits a memset of 32 bytes or more into 16-byte
// stores, so the 64-byte block is two vector values).
template <std::size_t size>
ROW_DECODER_INLINE void store_fill(std::uint8_t* out, std::uint8_t value) {
    if constexpr (size == 64) {
        splat_block32(out, value);
        splat_block32(out + 32, value);
    } else if constexpr (size == 16) {
        splat_block16(out, value);
    } else {
        std::memset(out, value, size);
    }
}

template <std::size_t size>
ROW_DECODER_INLINE void store_copy(std::uint8_t* out, const std::uint8_t* data) {
    std::memcpy(out, data, size);
}

// Exactly n bytes (1 to 64) of `value`, with overlapping fixed-size stores.
ROW_DECODER_INLINE void exact_fill(std::uint8_t* out, std::uint8_t value, std::size_t n) {
    if (n >= 16) {
        splat_block16(out, value);
        splat_block16(out + std::min<std::size_t>(16, n - 16), value);
        splat_block16(out + std::min<std::size_t>(32, n - 16), value);
        splat_block16(out + n - 16, value);
    } else if (n >= 8) {
        store_fill<8>(out, value);
        store_fill<8>(out + n - 8, value);
    } else if (n >= 4) {
        store_fill<4>(out, value);
        store_fill<4>(out + n - 4, value);
    } else {
        out[0] = value;
        out[n / 2] = value;
        out[n - 1] = value;
    }
}

// Exactly n bytes (1 to 64) of `data`, read and written with overlapping fixed-size moves.
ROW_DECODER_INLINE void exact_copy(std::uint8_t* out, const std::uint8_t* data, std::size_t n) {
    if (n > 32) {
        copy_block32(out, data);
        copy_block32(out + n - 32, data + n - 32);
    } else if (n >= 16) {
        store_copy<16>(out, data);
        store_copy<16>(out + n - 16, data + n - 16);
    } else if (n >= 8) {
        store_copy<8>(out, data);
        store_copy<8>(out + n - 8, data + n - 8);
    } else if (n >= 4) {
        store_copy<4>(out, data);
        store_copy<4>(out + n - 4, data + n - 4);
    } else {
        out[0] = data[0];
        out[n / 2] = data[n / 2];
        out[n - 1] = data[n - 1];
    }
}

// fill_ones and fill_zeros: n bytes of 0xFF or 0x00. Fills are mostly long: one 64-byte block
// where there is room for it.
template <std::size_t room>
ROW_DECODER_INLINE void fill_run(std::uint8_t* out, std::uint8_t value, std::size_t n) {
    if constexpr (room >= max_run_length) {
        store_fill<max_run_length>(out, value);
    } else if (room >= 16 && n <= 16) {
        store_fill<16>(out, value);
    } else {
        exact_fill(out, value, n);
    }
}

// repeat_run: n bytes of its value byte. Repeats are mostly short: one 16-byte store for those.
template <std::size_t room>
ROW_DECODER_INLINE void repeat_run(std::uint8_t* out, std::uint8_t value, std::size_t n) {
    if (room >= 16 && n <= 16) {
        store_fill<16>(out, value);
    } else if constexpr (room >= max_run_length) {
        store_fill<max_run_length>(out, value);
    } else {
        exact_fill(out, value, n);
    }
}

// literal_run: its n data bytes, read exactly. With 8 bytes of room, a literal of up to 8 bytes
// whose data end at least 8 bytes into the packed row is read as the 8 bytes ending with it
// (bytes of this run and earlier ones, read already) and shifted into place.
template <std::size_t room>
ROW_DECODER_INLINE void literal_run(std::uint8_t* out, const std::uint8_t* data, std::size_t n,
                                    const std::uint8_t* packed) {
    if (room >= 8 && n <= 8 && data + n - packed >= 8) {
        std::uint64_t word;
        std::memcpy(&word, data + n - 8, 8);
        const unsigned shift = 8 * static_cast<unsigned>(8 - n);
        word = std::endian::native == std::endian::little ? word >> shift : word << shift;
        std::memcpy(out, &word, 8);
    } else {
        exact_copy(out, data, n);
    }
}

struct Positions {
    const std::uint8_t* in;
    std::uint8_t* out;
};

// Decodes runs while the output position is below `stop`, so that each has at least `room`
// bytes before the end (any number for room 0).
template <std::size_t room>
ROW_DECODER_INLINE Positions decode_runs(const std::uint8_t* packed, Positions at,
                                         const std::uint8_t* stop) {
    const std::uint8_t* in = at.in;
    std::uint8_t* out = at.out;
    while (out < stop) {
        // Held at full width: byte-sized arithmetic costs extra moves in the loop.
        const std::size_t run_byte = in[0];
        const std::size_t n = (run_byte & 0x3F) + 1;
        // Bit 7 first, then bit 6: two tests to reach any kind.
        if (run_byte & 0x80) {
            // One path for both fills, the value chosen without a branch: with two, g++ merges
            // them anyway and then stores the block byte by byte.
            fill_run<room>(out, (run_byte & 0x40) ? 0xFF : 0x00, n);
            in += 1;
        } else if (run_byte & 0x40) {
            literal_run<room>(out, in + 1, n, packed);
            in += 1 + n;
        } else {
            repeat_run<room>(out, in[1], n);
            in += 2;
        }
        out += n;
    }
    return {in, out};
}

// Where the runs with at least `room` bytes left before the end stop.
ROW_DECODER_INLINE const std::uint8_t* room_stop(const std::uint8_t* destination,
                                                 std::uint16_t count, std::size_t room) {
    return count >= room ? destination + (count - room) + 1 : destination;
}

ROW_DECODER_INLINE void decode_all_runs(const std::uint8_t* packed, std::uint8_t* destination,
                                        std::uint16_t count) {
    Positions at{packed, destination};
    at = decode_runs<max_run_length>(packed, at, room_stop(destination, count, max_run_length));
    at = decode_runs<16>(packed, at, room_stop(destination, count, 16));
    decode_runs<0>(packed, at, destination + count);
}

#if defined(__x86_64__) && defined(__GNUC__)
// With AVX2 a 64-byte block is two stores, without it four.
__attribute__((target("avx2"))) void decode_row_avx2(const std::uint8_t* packed,
                                                     std::uint8_t* destination,
                                                     std::uint16_t count) {
    decode_all_runs(packed, destination, count);
}
#endif

}  // namespace

void decode_row(const std::uint8_t* packed, std::uint8_t* destination, std::uint16_t count) {
#if defined(__x86_64__) && defined(__GNUC__)
    // The processor's features are read once at start-up (before that, say during another
    // file's static initialisation, this answers "no" and the plain build runs, as correctly).
    if (__builtin_cpu_supports("avx2")) {
        if (count > max_decode_count) {
            std::abort();
        }
        decode_row_avx2(packed, destination, count);
        return;
    }
#endif
    decode_row_plain(packed, destination, count);
}

void decode_row_plain(const std::uint8_t* packed, std::uint8_t* destination,
                      std::uint16_t count) {
    if (count > max_decode_count) {
        std::abort();
    }
    decode_all_runs(packed, destination, count);
}
