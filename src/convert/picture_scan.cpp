/*
 * Walks a picture's header and then its records in file order, gathering faults and warnings
 * instead of stopping at the first. For a row, the length bytes are read, then the packed bytes;
 * the length's range is judged before the runs are walked, and a row that passes can be decoded
 * and coded again to learn its smallest size. A damaged record leaves the loop to go on at the
 * next length, while a truncation ends it. The cut row noted on the way is what viewer_outcome
 * later turns into an exit code.
 */
#include "convert/picture_scan.hpp"

#include <algorithm>
#include <vector>

#include "image/image_format.hpp"
#include "image/row_decoder.hpp"
#include "image/row_encoder.hpp"
#include "image/run_walk.hpp"

namespace triplane::convert {

namespace {

// The words may carry a verb that has to agree: with "byte is" and "bytes are", 1 gives "1 byte
// is", while 0 takes the plural.
std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

Finding header_finding(std::uint64_t offset, FindingKind kind, std::string message) {
    return {std::nullopt, offset, kind, std::move(message)};
}

Finding row_finding(int row, std::uint64_t offset, FindingKind kind, std::string message) {
    return {row, offset, kind, std::move(message)};
}

// Nothing found here ends the scan, and one header can give several findings. When the file is too
// short, width and height come from a buffer whose unread bytes are zero, so the later tests still
// work on defined values.
void check_header(PictureScan& scan, std::size_t header_bytes) {
    if (header_bytes < image_header_size) {
        scan.faults.push_back(header_finding(
            header_bytes, FindingKind::truncated_header,
            "the file ends inside its " + std::to_string(image_header_size) + "-byte header, after " +
                plural(header_bytes, "byte", "bytes")));
    }
    if (scan.width > max_sound_width) {
        scan.faults.push_back(header_finding(
            header_width_offset, FindingKind::width,
            "the width " + std::to_string(scan.width) + " is beyond " +
                std::to_string(max_sound_width)));
    }
    if (scan.height <= 0) {
        scan.warnings.push_back(header_finding(
            header_height_offset, FindingKind::no_rows,
            "the height " + std::to_string(scan.height) + " gives the picture no rows"));
    }
    if (scan.width == 0) {
        scan.warnings.push_back(header_finding(header_width_offset, FindingKind::no_columns,
                                               "the width 0 gives the picture no columns"));
    }
}

void note_record_length(PictureScan& scan, std::size_t record_length) {
    // value_or lets the first record stand as both smallest and largest. Records of 40, 25 and 60
    // bytes leave 25, 60 and a sum of 125.
    scan.min_record_length = std::min(scan.min_record_length.value_or(record_length), record_length);
    scan.max_record_length = std::max(scan.max_record_length.value_or(record_length), record_length);
    scan.packed_bytes += record_length;
}

// Checks one whole record's runs against its length; false when they need more than it holds.
bool check_runs(PictureScan& scan, int row, std::uint64_t offset, const std::uint8_t* packed,
                std::size_t packed_bytes, std::uint16_t count) {
    const RunWalk walk = walk_runs(packed, packed_bytes, count);
    if (runs_exceed_record(walk, packed_bytes)) {
        scan.faults.push_back(row_finding(
            row, offset, FindingKind::runs_overrun,
            "the record needs at least " + plural(walk.packed_needed, "byte", "bytes") +
                " but holds " + std::to_string(packed_bytes)));
        return false;
    }
    // Spare bytes are a warning and the result stays true, so such a row is still coded again when
    // the optimum is asked for.
    if (const std::size_t left = bytes_left_over(walk, packed_bytes); left > 0) {
        scan.warnings.push_back(row_finding(
            row, offset, FindingKind::left_over,
            plural(left, "byte is", "bytes are") + " left over after the runs fill the row"));
    }
    return true;
}

// Decodes and codes again one sound row, in buffers of the largest row.
class OptimalCoding {
public:
    // Call this only after check_runs has returned true: decode_row is given no packed size, so it
    // can't tell where the record ends. The length bytes are added to make the result comparable
    // with a stored record length.
    std::size_t record_length(const std::uint8_t* packed, std::uint16_t count) {
        decode_row(packed, decoded_.data(), count);
        return record_length_size + encode_row(decoded_.data(), count, coded_.data());
    }

private:
    // The extra room takes a last run that writes beyond the row's count.
    std::vector<std::uint8_t> decoded_ = std::vector<std::uint8_t>(max_decode_count + max_decode_overrun);
    std::vector<std::uint8_t> coded_ = std::vector<std::uint8_t>(encoded_size_limit(max_decode_count));
};

}  // namespace

const char* kind_name(FindingKind kind) {
    switch (kind) {
        case FindingKind::truncated_header:
            return "truncated_header";
        case FindingKind::truncated_length:
            return "truncated_length";
        case FindingKind::truncated_record:
            return "truncated_record";
        case FindingKind::record_length:
            return "record_length";
        case FindingKind::runs_overrun:
            return "runs_overrun";
        case FindingKind::width:
            return "width";
        case FindingKind::left_over:
            return "left_over";
        case FindingKind::no_rows:
            return "no_rows";
        case FindingKind::no_columns:
            return "no_columns";
    }
    // Reached only by a value outside the enumerators; without a default in the switch, a compiler
    // can warn when a new kind is left out.
    return "unknown";
}

bool is_truncation(FindingKind kind) {
    return kind == FindingKind::truncated_header || kind == FindingKind::truncated_length ||
           kind == FindingKind::truncated_record;
}

std::string located_message(const Finding& finding) {
    // The test asks whether a row is present, not whether it is non-zero, so row 0 is still named.
    const std::string where = finding.row ? "row " + std::to_string(*finding.row) + " (byte " +
                                                std::to_string(finding.offset) + ")"
                                          : "byte " + std::to_string(finding.offset);
    return where + ": " + finding.message;
}

ViewerOutcome PictureScan::viewer_outcome(int screen_rows) const {
    // With 350 rows announced and row 250 cut, a screen of 200 rows never gets to the cut and ends
    // with 0, while one of 480 draws rows 0 to 249 and ends with 8.
    const int rows = std::min(rows_announced, screen_rows);
    if (length_cut_row && *length_cut_row < rows) {
        return {8, *length_cut_row, "ends with code 8: " + length_cut_reason};
    }
    return {0, rows, "shows " + plural(static_cast<std::uint64_t>(rows), "row", "rows") +
                         ", then waits for a key"};
}

PictureScan scan_picture(std::FILE* stream, std::atomic<std::uint64_t>* rows_done,
                         ScanDepth depth) {
    PictureScan scan;
    std::uint8_t header[image_header_size] = {};
    const std::size_t header_bytes = std::fread(header, 1, image_header_size, stream);
    scan.width = header_width(header);
    scan.height = header_height(header);
    scan.plane_stride = plane_stride(scan.width);
    // The height is signed: -5 becomes 0 rows here, and the loop below doesn't run.
    scan.rows_announced = std::max<int>(scan.height, 0);
    const std::uint16_t count = decode_count(scan.plane_stride);
    scan.raw_bytes = std::uint64_t{count} * static_cast<std::uint64_t>(scan.rows_announced);
    check_header(scan, header_bytes);

    std::vector<std::uint8_t> packed(max_packed_length);
    OptimalCoding optimal;
    // Moves on only after a whole record, so a row's findings point at its length bytes, not at
    // the place inside the record where the trouble shows.
    std::uint64_t offset = header_bytes;
    for (int row = 0; row < scan.rows_announced; ++row) {
        std::uint8_t length_bytes[record_length_size];
        const std::size_t length_got = std::fread(length_bytes, 1, record_length_size, stream);
        if (length_got < record_length_size) {
            scan.length_cut_row = row;
            scan.length_cut_reason = (length_got == 0 ? "the file ends before the length of row "
                                                      : "the file ends inside the length of row ") +
                                     std::to_string(row);
            scan.faults.push_back(
                row_finding(row, offset, FindingKind::truncated_length, scan.length_cut_reason));
            break;
        }
        const std::uint16_t packed_bytes = packed_length(length_bytes[0], length_bytes[1]);
        // The stored number, high byte first: 1 and 44 make 300. It serves the range check and the
        // statistics, while packed_bytes decides how much is read and how far the offset moves.
        const std::size_t record_length = std::size_t{length_bytes[0]} << 8 | length_bytes[1];
        const std::size_t got = std::fread(packed.data(), 1, packed_bytes, stream);
        if (got < packed_bytes) {
            scan.faults.push_back(row_finding(
                row, offset, FindingKind::truncated_record,
                "the file ends inside the record, which should hold " +
                    plural(packed_bytes, "byte", "bytes") + " but has " + std::to_string(got)));
            // Of 100 rows, a short record in row 41 makes 42 the cut row. In row 99 it sets none,
            // as no further length is needed, and viewer_outcome still reports the full height.
            if (row + 1 < scan.rows_announced) {
                scan.length_cut_row = row + 1;
                scan.length_cut_reason =
                    "the file ends before the length of row " + std::to_string(row + 1);
            }
            break;
        }
        ++scan.rows_present;
        note_record_length(scan, record_length);
        // A damaged record counts as it stands towards the smallest coding.
        std::size_t smallest = record_length;
        // A length out of range skips the run check, so a record gives at most one fault.
        // check_runs stands before the depth test because its findings are wanted at either depth.
        if (record_length_out_of_range(record_length)) {
            scan.faults.push_back(row_finding(
                row, offset, FindingKind::record_length,
                "the record length " + std::to_string(record_length) + " is outside " +
                    std::to_string(min_sound_record_length) + " to " +
                    std::to_string(max_sound_record_length)));
        } else if (check_runs(scan, row, offset, packed.data(), packed_bytes, count) &&
                   depth == ScanDepth::with_optimum) {
            smallest = optimal.record_length(packed.data(), count);
        }
        if (depth == ScanDepth::with_optimum) {
            scan.optimal_packed_bytes += smallest;
        }
        offset += record_length_size + packed_bytes;
        // Relaxed order is enough for a bare progress count that publishes no other data. A row
        // cut short leaves the loop earlier and isn't counted.
        if (rows_done != nullptr) {
            rows_done->fetch_add(1, std::memory_order_relaxed);
        }
    }
    return scan;
}

}  // namespace triplane::convert
