#pragma once
// Reads any PNG that libpng reads (palette, grey, RGB, with or without alpha, 1 to 16 bits,
// interlaced or not) one row at a time as linear light, alpha composed over black. Its size is
// checked at its header, before libpng is set up or anything of that size is allocated, and
// libpng's own limits say the same. Rows are read one at a time; an interlaced PNG, whose rows
// only come whole after its last pass, is held whole.

#include <png.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace triplane::convert {

inline constexpr std::uint32_t max_picture_width = 5280;
inline constexpr std::uint32_t max_picture_height = 32767;

// The bytes of a PNG's signature and its header chunk, which hold its size.
inline constexpr std::size_t png_start_size = 33;

// The height a PNG's first bytes announce, or 0 when they are not a PNG's.
std::uint32_t announced_png_height(const std::uint8_t* start, std::size_t size);

class PngSource {
public:
    // `file` stands at the start of the PNG and stays the caller's. Throws InputError when it is
    // not a PNG, its header can't be read, or its size is not 1-5280 x 1-32767.
    explicit PngSource(std::FILE* file);
    PngSource(const PngSource&) = delete;
    PngSource& operator=(const PngSource&) = delete;

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    // The next row, top down: 8-bit sRGB red, green, blue and alpha a pixel, valid until the
    // next call. Null when the PNG can't be read further; error() then says why.
    const std::uint8_t* next_row();
    std::string error() const { return state_.message; }

    // What libpng's callbacks work on: plain data, as they jump out of libpng's frames.
    struct ReadState {
        std::FILE* file = nullptr;
        std::uint8_t start[png_start_size] = {};  // read first to check the size, then handed to libpng
        std::size_t start_used = 0;
        char message[256] = {};
    };

private:
    bool read_header();
    bool read_whole_picture();
    bool read_one_row();
    void take_palette(bool transparency);
    void rgba_of_indices();

    // Destroyed with the source, or when its constructor throws.
    struct LibpngRead {
        png_structp png = nullptr;
        png_infop info = nullptr;
        LibpngRead() = default;
        LibpngRead(const LibpngRead&) = delete;
        LibpngRead& operator=(const LibpngRead&) = delete;
        ~LibpngRead();
    };

    ReadState state_;
    LibpngRead libpng_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool interlaced_ = false;
    std::uint32_t next_row_ = 0;
    std::vector<std::uint8_t> pixels_;  // RGBA: one row, or an interlaced picture's every row
    // A palette PNG read row by row is read as its indices and turned into RGBA here, through
    // its palette with the transparency of each entry: the same bytes libpng's expansion gives,
    // in far less time.
    bool by_palette_ = false;
    int index_bits_ = 8;
    std::array<std::array<std::uint8_t, 4>, 256> palette_rgba_{};
    std::vector<std::uint8_t> indices_;  // one row as the PNG holds it
};

}  // namespace triplane::convert
