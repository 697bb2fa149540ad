#pragma once
// Writes PNGs row by row, so a picture of any height needs memory for one row only: 8-bit RGB,
// palette (optionally with transparent entries) or grey pixels, with a pHYs chunk for the pixel
// shape. Prints nothing.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <span>

#include "platform/video_modes.hpp"

namespace triplane::platform {

enum class PngColour { rgb, palette, grey };

struct PngLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PngColour colour = PngColour::rgb;
    int bit_depth = 8;              // 8 for RGB; 1, 2, 4 or 8 for palette and grey
    std::span<const Rgb8> palette;  // palette pictures only
    std::uint32_t pixels_per_unit_x = 0;  // no pHYs chunk when either is 0
    std::uint32_t pixels_per_unit_y = 0;
    int compression_level = -1;  // zlib's level 0-9; -1 keeps libpng's default
    int filters = -1;  // PNG_FILTER_NONE, PNG_ALL_FILTERS...; -1 keeps libpng's choice
    // Palette pictures only: the opacity of the first entries (0 clear, 255 opaque) in a tRNS
    // chunk; entries past its end are opaque, and none is written when it is empty.
    std::span<const std::uint8_t> palette_alpha{};
};

// Bytes of one row in `layout`: samples packed from the high bits down, rows start on a byte.
std::size_t png_row_bytes(const PngLayout& layout);

// One PNG being written to a stream the caller owns. Each step returns false once libpng or the
// stream has failed; the stream is then left as it is.
class PngRowWriter {
public:
    PngRowWriter() = default;
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;
    ~PngRowWriter();

    bool start(std::FILE* file, const PngLayout& layout);
    // Rows top down, png_row_bytes(layout) bytes each.
    bool write_row(const std::uint8_t* row);
    // After the last row.
    bool finish();

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    bool failed_ = false;
};

}  // namespace triplane::platform
