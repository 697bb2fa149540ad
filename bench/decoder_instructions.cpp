// decoder-instructions PICTURE TIMES: decodes every row of PICTURE (a file, or "wide" for the
// benchmarks' 5280-pixel picture), TIMES over, into the viewer's decode buffer, and prints the
// rows decoded. Run under callgrind twice with different TIMES;
// the difference in instructions over the difference in rows is the cost of one row.

#include <cstdio>
#include <exception>
#include <string>

#include "image/row_decoder.hpp"
#include "packed_picture.hpp"
#include "viewer/buffers.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: decoder-instructions PICTURE TIMES\n");
        return 2;
    }
    try {
        const std::string path = argv[1];
        const triplane::bench::PackedPicture picture =
            path == "wide" ? triplane::bench::pack_canvas(triplane::bench::wide_canvas())
                           : triplane::bench::read_packed_picture(path);
        const long times = std::stol(argv[2]);
        unsigned checksum = 0;
        for (long time = 0; time < times; ++time) {
            for (std::size_t row = 0; row < picture.rows(); ++row) {
                decode_row(picture.packed_row(row), decode_buffer, picture.count);
                checksum += decode_buffer[row % (picture.count + 1u)];
            }
        }
        std::printf("%ld rows (%u)\n", times * static_cast<long>(picture.rows()), checksum);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "decoder-instructions: %s\n", error.what());
        return 1;
    }
    return 0;
}
