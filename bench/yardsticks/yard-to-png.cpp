// yard-to-png IN OUT: the least a program must do to turn a picture file into the PNG that
// `triplane-convert to-png` writes, as a measure for it. It reads the file once, decodes each
// row with the yardsticks' plain decoder and hands the row to libpng: a 4-bit palette of the
// colour display's eight colours, pHYs 48:35, libpng's default filter and zlib level. Sound
// files only; anything else ends with 1.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "screen.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: yard-to-png IN OUT\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    std::FILE* out = std::fopen(argv[2], "wb");
    if (in == nullptr || out == nullptr) {
        return 1;
    }
    std::uint8_t header[522];
    if (std::fread(header, 1, sizeof header, in) != sizeof header) {
        return 1;
    }
    const unsigned width = header[2] | header[3] << 8;
    const int height = static_cast<std::int16_t>(header[4] | header[5] << 8);
    const unsigned stride = 2 * ((width + 15) / 16);
    if (width == 0 || width > 5280 || height <= 0) {
        return 1;
    }
    std::vector<std::uint8_t> packed(2048 + 2 * 3 * stride + 64);
    std::vector<std::uint8_t> planes(3 * stride + 64);
    std::vector<std::uint8_t> row((width + 1) / 2);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        return 1;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, width, static_cast<png_uint_32>(height), 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[8] = {{0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55},
                            {0x55, 0xFF, 0xFF}, {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF},
                            {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
    png_set_PLTE(png, info, palette, 8);
    png_set_pHYs(png, info, 48, 35, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);

    for (int y = 0; y < height; ++y) {
        std::uint8_t length[2];
        if (std::fread(length, 1, 2, in) != 2) {
            return 1;
        }
        const unsigned packed_length = (length[0] << 8 | length[1]) - 2U;
        if (packed_length > 2048 || std::fread(packed.data(), 1, packed_length, in) != packed_length) {
            return 1;
        }
        if (!yardstick::decode_row(packed.data(), packed_length, planes.data(), 3 * stride)) {
            return 1;
        }
        // Plane k gives bit k of each pixel's palette index; two pixels a byte, left one high.
        for (unsigned x = 0; x < width; ++x) {
            const unsigned byte = x / 8;
            const unsigned shift = 7 - x % 8;
            const unsigned index = ((planes[byte] >> shift) & 1U) |
                                   ((planes[stride + byte] >> shift) & 1U) << 1 |
                                   ((planes[2 * stride + byte] >> shift) & 1U) << 2;
            if (x % 2 == 0) {
                row[x / 2] = static_cast<std::uint8_t>(index << 4);
            } else {
                row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | index);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0 && std::fclose(in) == 0 ? 0 : 1;
}
