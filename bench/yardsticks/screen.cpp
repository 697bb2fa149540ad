/*
 * Reads a picture file into a 640x350 screen of palette indices, turns such a screen into RGB
 * bytes, and checks the command line of the sized tools. load_screen takes the size from the
 * header, then for each row reads a two-byte length and the packed bytes, has decode_row expand
 * them into three bit planes lying one after another, and joins the planes into indices. Its
 * buffers are static, so two calls must not run at the same time.
 */
#include "screen.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace yardstick {

namespace {

constexpr unsigned header_size = 522;
constexpr unsigned buffer_size = 2048;
constexpr unsigned longest_run = 64;

}  // namespace

bool decode_row(const std::uint8_t* packed, unsigned packed_size, std::uint8_t* out,
                unsigned count) {
    unsigned in = 0;
    unsigned written = 0;
    while (written < count) {
        if (in >= packed_size) {
            return false;
        }
        const std::uint8_t run = packed[in++];
        // The top two bits choose the kind of run and the low six hold its length less one, so 1
        // to 64 bytes. 0xC4 writes five bytes of 0xFF; 0x42 copies the next three bytes as they
        // are.
        const unsigned length = (run & 0x3Fu) + 1;
        switch (run >> 6) {
            case 3:
                std::memset(out + written, 0xFF, length);
                break;
            case 2:
                std::memset(out + written, 0x00, length);
                break;
            case 1:
                if (in + length > packed_size) return false;
                std::memcpy(out + written, packed + in, length);
                in += length;
                break;
            default:
                if (in >= packed_size) return false;
                std::memset(out + written, packed[in], length);
                in += 1;
                break;
        }
        // The last run may pass count: it starts at count - 1 at the latest and writes up to 64
        // bytes, hence the 63 spare bytes callers provide.
        written += length;
    }
    return true;
}

bool load_screen(const char* path, Screen& screen) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: can't be opened\n", path);
        return false;
    }
    // Zeroed buffers, reused by every row: a short read leaves what the earlier rows left.
    static std::uint8_t header[header_size];
    static std::uint8_t packed[buffer_size];
    static std::uint8_t decoded[buffer_size + longest_run];
    std::fread(header, 1, header_size, file);
    const unsigned width = header[2] | (header[3] << 8);
    // Both sizes are stored low byte first. The height is signed, and zero or less means no row is
    // read and the screen stays black.
    const int height = static_cast<std::int16_t>(header[4] | (header[5] << 8));
    // Each plane is padded to whole 16-bit words: 640 pixels take 80 bytes, 641 take 82.
    const unsigned plane_bytes = 2 * (((width + 15) & 0xFFFFu) >> 4);
    // The three planes and the overrun of a last run must fit the buffer; at 640 pixels that is
    // 240 + 63 = 303 bytes.
    if (3 * plane_bytes + longest_run - 1 > sizeof decoded) {
        std::fprintf(stderr, "%s: %u pixels wide, wider than this reader takes\n", path, width);
        std::fclose(file);
        return false;
    }
    const int rows = height < screen_height ? height : screen_height;
    const unsigned shown_width = width < screen_width ? width : screen_width;
    // Whole bytes are shown: a width of 20 gives 3 bytes, so pixels 20 to 23 come from the row's
    // padding bits and white starts at 24.
    const unsigned copied_bytes = (shown_width + 7) / 8;
    for (auto& row : screen) row.fill(0);  // the cleared screen is black
    for (int y = 0; y < rows; ++y) {
        const int high = std::fgetc(file);
        const int low = std::fgetc(file);
        if (high == EOF || low == EOF) {
            std::fprintf(stderr, "%s: ends at the length of row %d\n", path, y);
            std::fclose(file);
            return false;
        }
        // The length is stored high byte first and counts its own two bytes: 0x00 0x52 leaves 80.
        // A length of 0 or 1 wraps to 65534 or 65535 and is refused below.
        const unsigned packed_size = ((high << 8 | low) - 2) & 0xFFFFu;
        if (packed_size > buffer_size) {
            std::fprintf(stderr, "%s: row %d is longer than this reader takes\n", path, y);
            std::fclose(file);
            return false;
        }
        std::fread(packed, 1, packed_size, file);
        // The limit is the whole buffer, not packed_size, so runs that outlast their record read
        // on into what the buffer already held.
        if (!decode_row(packed, buffer_size, decoded, 3 * plane_bytes)) {
            std::fprintf(stderr, "%s: row %d's runs need more bytes than it has\n", path, y);
            std::fclose(file);
            return false;
        }
        // Colours 8-15 from the three planes; the rest of the row right of the picture is white.
        for (unsigned x = 0; x < screen_width; ++x) {
            const unsigned byte = x / 8;
            if (byte >= copied_bytes) {
                screen[y][x] = 15;
                continue;
            }
            // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
            const unsigned bit = 7 - x % 8;
            const unsigned p0 = (decoded[byte] >> bit) & 1;
            const unsigned p1 = (decoded[plane_bytes + byte] >> bit) & 1;
            const unsigned p2 = (decoded[2 * plane_bytes + byte] >> bit) & 1;
            screen[y][x] = static_cast<std::uint8_t>(8 | p2 << 2 | p1 << 1 | p0);
        }
    }
    std::fclose(file);
    return true;
}

// rgb needs room for 640 * 350 * 3 = 672000 bytes, and each index must be below 16.
void screen_to_rgb(const Screen& screen, std::uint8_t* rgb) {
    for (const auto& row : screen) {
        for (const std::uint8_t index : row) {
            *rgb++ = palette[index].red;
            *rgb++ = palette[index].green;
            *rgb++ = palette[index].blue;
        }
    }
}

std::optional<SizedRequest> parse_sized_request(int argc, char** argv, const char* usage,
                                                int least_a, int least_b) {
    if (argc == 4) {
        // atoi gives 0 for text that is no number, which a minimum of 1 or more turns away. The
        // file name still points into argv.
        const SizedRequest request{argv[1], std::atoi(argv[2]), std::atoi(argv[3])};
        if (request.a >= least_a && request.b >= least_b) {
            return request;
        }
    }
    std::fprintf(stderr, "usage: %s\n", usage);
    return std::nullopt;
}

}  // namespace yardstick
