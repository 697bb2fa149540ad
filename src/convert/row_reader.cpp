#include "convert/row_reader.hpp"

#include <algorithm>
#include <cstring>

#include "image/image_format.hpp"
#include "image/row_decoder.hpp"
#include "image/run_walk.hpp"

namespace triplane::convert {

namespace {

// Runs read past a record's end read at most this many bytes beyond it.
std::size_t read_past_limit(std::uint16_t count) { return 2 * std::size_t{count} + max_run_length; }

}  // namespace

RowReader::RowReader(std::FILE* stream, std::uint16_t count)
    : stream_(stream), count_(count), packed_(max_packed_length + read_past_limit(count)),
      decoded_(std::size_t{count} + max_decode_overrun) {}

void RowReader::next_row() {
    valid_bytes_ = 0;
    if (ended_) {
        return;
    }
    std::uint8_t length_bytes[record_length_size];
    if (std::fread(length_bytes, 1, record_length_size, stream_) < record_length_size) {
        ended_ = true;
        return;
    }
    const std::uint16_t packed_bytes = packed_length(length_bytes[0], length_bytes[1]);
    const std::size_t got = std::fread(packed_.data(), 1, packed_bytes, stream_);
    if (got < packed_bytes) {
        ended_ = true;
    }
    const RunWalk walk = walk_runs(packed_.data(), got, count_);
    if (runs_exceed_record(walk, got)) {
        // Zeros after what arrived keep the decoder's reads inside the buffer and free of an
        // earlier row's bytes; what they decode to lies beyond valid_bytes.
        std::memset(packed_.data() + got, 0, read_past_limit(count_));
    }
    decode_row(packed_.data(), decoded_.data(), count_);
    valid_bytes_ = std::min<std::size_t>(walk.decoded_within, count_);
}

}  // namespace triplane::convert
