/*
 * Makes PNG files in memory. For a complete file, each row is first packed from the caller's
 * samples into PNG's bit layout; libpng then compresses the rows and passes its output to a
 * callback that appends it to a byte vector. For a file with a header and no pixels, the signature
 * and the IHDR chunk are put together by hand, including the chunk's checksum.
 */
#include "support/png_file.hpp"

#include <png.h>

#include <stdexcept>

namespace triplane::testing {

namespace {

// libpng delivers its output in pieces. The io pointer is the vector set with png_set_write_fn,
// which must stay alive until writing ends.
extern "C" void append_bytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Appending to a vector leaves nothing to flush, but a null flush function would make libpng fall
// back on its own, which takes the io pointer for a FILE*.
extern "C" void flush_nothing(png_structp /*png*/) {}

int channels_of(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 1;
    }
}

std::vector<std::uint8_t> packed_row(std::uint32_t width, int y, const PngKind& kind,
                                     const PngSamples& samples) {
    const int channels = channels_of(kind.colour_type);
    const std::size_t bits = std::size_t{width} * static_cast<std::size_t>(channels * kind.bit_depth);
    // Rounded up to whole bytes: 5 pixels of one 2-bit channel are 10 bits, so 2 bytes. The row
    // starts as zeros, which the OR below relies on and which leaves the padding bits at 0.
    std::vector<std::uint8_t> row((bits + 7) / 8);
    std::size_t at = 0;  // in bits
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::array<std::uint16_t, 4> pixel = samples(static_cast<int>(x), y);
        for (int c = 0; c < channels; ++c) {
            const std::uint16_t sample = pixel[static_cast<std::size_t>(c)];
            if (kind.bit_depth == 16) {
                row[at / 8] = static_cast<std::uint8_t>(sample >> 8);
                row[at / 8 + 1] = static_cast<std::uint8_t>(sample & 0xFF);
            } else {
                // Samples fill each byte from its high end: at depth 2 with `at` at 4, the shift
                // is 8 - 2 - 4 = 2. A sample larger than the bit depth allows would run into its
                // neighbour's bits.
                const auto shift = static_cast<int>(8 - kind.bit_depth - at % 8);
                row[at / 8] = static_cast<std::uint8_t>(row[at / 8] | (sample << shift));
            }
            at += static_cast<std::size_t>(kind.bit_depth);
        }
    }
    return row;
}

void write_chunk(std::vector<std::uint8_t>& file, const char* type,
                 const std::vector<std::uint8_t>& data) {
    auto put32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            file.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    };
    put32(static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so it starts here.
    const std::size_t crc_from = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::size_t i = crc_from; i < file.size(); ++i) {
        crc ^= file[i];
        for (int k = 0; k < 8; ++k) {
            // 0U - (crc & 1U) is all ones when the lowest bit is set and 0 otherwise, so the
            // polynomial is applied only when a 1 is shifted out.
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    put32(crc ^ 0xFFFFFFFFU);
}

}  // namespace

std::vector<std::uint8_t> png_file(std::uint32_t width, std::uint32_t height, const PngKind& kind,
                                   const PngSamples& samples) {
    std::vector<std::vector<std::uint8_t>> rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        rows.push_back(packed_row(width, static_cast<int>(y), kind, samples));
    }
    // png_write_image takes all rows at once and makes the passes of an interlaced picture itself,
    // so `rows` must live until it returns.
    std::vector<png_bytep> row_pointers;
    for (std::vector<std::uint8_t>& row : rows) {
        row_pointers.push_back(row.data());
    }
    std::vector<png_color> palette;
    for (const auto& c : kind.palette) {
        palette.push_back({c[0], c[1], c[2]});
    }
    std::vector<std::uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng reports an error by jumping back here. The rows,
    // pointers and palette are built before this point, so no jump can skip their construction or
    // destruction.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the test's PNG");
    }
    png_set_write_fn(png, &file, append_bytes, flush_nothing);
    png_set_IHDR(png, info, width, height, kind.bit_depth, kind.colour_type,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    // The list may be shorter than the palette; entries beyond its end are opaque.
    if (!kind.palette_alpha.empty()) {
        png_set_tRNS(png, info, kind.palette_alpha.data(), static_cast<int>(kind.palette_alpha.size()),
                     nullptr);
    }
    png_write_info(png, info);
    png_write_image(png, row_pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

std::vector<std::uint8_t> png_header_only(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    for (const std::uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            header.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, not interlaced
    write_chunk(file, "IHDR", header);
    return file;
}

}  // namespace triplane::testing
