#pragma once
// Reads a picture's rows one at a time and decodes each into its three planes, for writing the
// whole picture. A row that is damaged or missing is decoded as far as its runs lie within its
// record; `valid_bytes` tells how far that is, so the caller can show the rest as missing.

#include <cstdint>
#include <cstdio>
#include <vector>

namespace triplane::convert {

class RowReader {
public:
    // `stream` stands just past the header; `count` is the decoded bytes of a row.
    RowReader(std::FILE* stream, std::uint16_t count);

    // Reads and decodes the next row. Once the file has ended every further row is missing.
    void next_row();

    // The three planes back to back, plane_stride bytes each.
    const std::uint8_t* decoded() const { return decoded_.data(); }
    // Decoded bytes that came from the file; those from here on are missing.
    std::size_t valid_bytes() const { return valid_bytes_; }

private:
    std::FILE* stream_;
    std::uint16_t count_;
    bool ended_ = false;
    std::size_t valid_bytes_ = 0;
    std::vector<std::uint8_t> packed_;   // the longest record, then room for runs read past it
    std::vector<std::uint8_t> decoded_;  // a row, then room for a last run written past it
};

}  // namespace triplane::convert
