#pragma once
// Reads a picture once from start to end, record by record, and tells what is in it: its size,
// its records, every fault and warning with row and byte offset, and what the viewer does with
// it on each display. Memory stays that of one record whatever the picture's size.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace triplane::convert {

enum class FindingKind {
    // faults
    truncated_header,  // the file ends inside the header
    truncated_length,  // the file ends before or inside a row's two length bytes
    truncated_record,  // the file ends inside a row's record
    record_length,     // a record length outside 2 to 2050
    runs_overrun,      // the runs need more bytes than their record holds
    width,             // a width beyond 5280
    // warnings
    left_over,   // bytes left in a record after its runs filled the row
    no_rows,     // a height of 0 or below
    no_columns,  // a width of 0
};

// The word that names the kind in JSON.
const char* kind_name(FindingKind kind);
// Truncation is told apart from a malformed file.
bool is_truncation(FindingKind kind);

struct Finding {
    std::optional<int> row;  // 0 is the top row; none for the header
    std::uint64_t offset;    // where in the file the fault lies
    FindingKind kind;
    std::string message;  // one phrase, without the row and offset
};

// "row 41 (byte 12345): the record ..." or "byte 2: the width ...".
std::string located_message(const Finding& finding);

// What the viewer does with the file on one display.
struct ViewerOutcome {
    int exit_code = 0;
    int rows_drawn = 0;
    std::string reason;  // "shows 350 rows, then waits for a key" or why it ends with 8
};

struct PictureScan {
    std::uint16_t width = 0;
    std::int16_t height = 0;
    std::uint16_t plane_stride = 0;
    int rows_announced = 0;  // the height, or 0 when it is 0 or below
    int rows_present = 0;    // rows whose record is there whole
    std::optional<std::size_t> min_record_length;  // over the rows present
    std::optional<std::size_t> max_record_length;
    std::uint64_t packed_bytes = 0;  // the records of the rows present, length bytes included
    // The same records coded in the fewest bytes: each sound row decoded and coded again, a
    // damaged one counted as it stands. 0 when the scan was asked for the checks only.
    std::uint64_t optimal_packed_bytes = 0;
    std::uint64_t raw_bytes = 0;     // the announced rows' three planes, decoded
    std::vector<Finding> faults;
    std::vector<Finding> warnings;
    // The row whose length bytes the file does not hold whole, if that is within the announced
    // rows, and why: the viewer ends with 8 if it has to draw that row. A record cut short is no
    // failure of its own, but the row after it then has no length.
    std::optional<int> length_cut_row;
    std::string length_cut_reason;

    bool sound() const { return faults.empty(); }
    ViewerOutcome viewer_outcome(int screen_rows) const;
};

// What a scan finds out beyond the faults: coding every row again for the smallest size costs
// far more than checking it, so a scan that only guards a conversion leaves it out.
enum class ScanDepth { with_optimum, checks_only };

// Reads `stream` from where it stands. `rows_done`, when given, counts the rows read.
PictureScan scan_picture(std::FILE* stream, std::atomic<std::uint64_t>* rows_done = nullptr,
                         ScanDepth depth = ScanDepth::with_optimum);

}  // namespace triplane::convert
