/*
 * Steps from run byte to run byte, adding up packed and decoded sizes, and stops early at the
 * first run the record cannot hold whole.
 */
#include "image/run_walk.hpp"

#include "image/run_byte.hpp"

namespace {

// Packed bytes a run takes after its run byte.
std::size_t data_bytes_of(std::uint8_t run_byte) {
    switch (run_kind_of(run_byte)) {
        case run_kind::literal_run:
            return run_length_of(run_byte);
        case run_kind::repeat_run:
            return 1;
        case run_kind::fill_zeros:
        case run_kind::fill_ones:
            return 0;
    }
    return 0;
}

}  // namespace

RunWalk walk_runs(const std::uint8_t* packed, std::size_t record_bytes, std::uint16_t count) {
    RunWalk walk;
    std::size_t position = 0;
    while (walk.decoded_within < count) {
        if (position >= record_bytes) {
            walk.packed_needed = position + 1;  // at least one more run byte
            return walk;
        }
        const std::uint8_t run_byte = packed[position];
        const std::size_t run_end = position + 1 + data_bytes_of(run_byte);
        // Tested before the run is counted: a 10-byte literal at position 5 ends at 16, so with 12
        // record bytes packed_needed becomes 16 and decoded_within stays as it was.
        if (run_end > record_bytes) {
            walk.packed_needed = run_end;
            return walk;
        }
        position = run_end;
        walk.decoded_within += run_length_of(run_byte);
    }
    walk.packed_needed = position;
    return walk;
}
