#pragma once
// A checked view of one row record: walks its runs against the record's length without writing
// anything, so a damaged record can be told apart from a sound one before it is decoded.

#include <cstddef>
#include <cstdint>

// The record lengths a sound file uses: the length bytes alone up to 2048 packed bytes.
inline constexpr std::size_t min_sound_record_length = 2;
inline constexpr std::size_t max_sound_record_length = 2050;
// The widest picture whose rows a sound record can always hold.
inline constexpr std::uint16_t max_sound_width = 5280;

struct RunWalk {
    // Packed bytes the runs take to fill `count` decoded bytes. When they run past the record,
    // the least they are known to need: more than the record holds.
    std::size_t packed_needed = 0;
    // Decoded bytes given by the runs that lie wholly inside the record (a last run may
    // reach past `count`).
    std::size_t decoded_within = 0;
};

// Walks the runs of the `record_bytes` packed bytes at `packed` until they cover `count`
// decoded bytes or reach the end of the record. Reads nothing past the record.
RunWalk walk_runs(const std::uint8_t* packed, std::size_t record_bytes, std::uint16_t count);

// The runs need more packed bytes than the record holds.
constexpr bool runs_exceed_record(const RunWalk& walk, std::size_t record_bytes) {
    return walk.packed_needed > record_bytes;
}

// Packed bytes the record holds after the runs have filled the row.
constexpr std::size_t bytes_left_over(const RunWalk& walk, std::size_t record_bytes) {
    return walk.packed_needed < record_bytes ? record_bytes - walk.packed_needed : 0;
}

// A record length outside the range a sound file uses.
constexpr bool record_length_out_of_range(std::size_t record_length) {
    return record_length < min_sound_record_length || record_length > max_sound_record_length;
}
