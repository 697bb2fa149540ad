#include "platform/png_writer.hpp"

#include <algorithm>
#include <array>

// libpng reports errors by longjmp. Everything between each setjmp and the jump is kept to plain
// C objects, so no C++ destructor is ever skipped; the handlers print nothing.

namespace triplane::platform {

namespace {

extern "C" void png_error_silently(png_structp png, png_const_charp /*message*/) {
    png_longjmp(png, 1);
}

extern "C" void png_warning_silently(png_structp /*png*/, png_const_charp /*message*/) {}

int libpng_colour_type(PngColour colour) {
    switch (colour) {
        case PngColour::rgb:
            return PNG_COLOR_TYPE_RGB;
        case PngColour::palette:
            return PNG_COLOR_TYPE_PALETTE;
        case PngColour::grey:
            return PNG_COLOR_TYPE_GRAY;
    }
    return PNG_COLOR_TYPE_RGB;
}

}  // namespace

std::size_t png_row_bytes(const PngLayout& layout) {
    const std::size_t samples = layout.colour == PngColour::rgb ? 3 : 1;
    const std::size_t bits = std::size_t{layout.width} * samples * static_cast<std::size_t>(layout.bit_depth);
    return (bits + 7) / 8;
}

PngRowWriter::~PngRowWriter() {
    if (png_ != nullptr) {
        png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
    }
}

bool PngRowWriter::start(std::FILE* file, const PngLayout& layout) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_silently,
                                   png_warning_silently);
    if (png_ == nullptr) {
        return false;
    }
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) {
        failed_ = true;
        return false;
    }
    std::array<png_color, PNG_MAX_PALETTE_LENGTH> palette{};
    const std::size_t palette_size = std::min(layout.palette.size(), palette.size());
    for (std::size_t i = 0; i < palette_size; ++i) {
        palette[i] = {layout.palette[i].red, layout.palette[i].green, layout.palette[i].blue};
    }
    std::array<png_byte, PNG_MAX_PALETTE_LENGTH> alpha{};
    const std::size_t alpha_size = std::min(layout.palette_alpha.size(), palette_size);
    std::copy_n(layout.palette_alpha.begin(), alpha_size, alpha.begin());
    if (setjmp(png_jmpbuf(png_))) {
        failed_ = true;
        return false;
    }
    png_init_io(png_, file);
    if (layout.compression_level >= 0) {
        png_set_compression_level(png_, layout.compression_level);
    }
    if (layout.filters >= 0) {
        png_set_filter(png_, PNG_FILTER_TYPE_BASE, layout.filters);
    }
    png_set_IHDR(png_, info_, layout.width, layout.height, layout.bit_depth,
                 libpng_colour_type(layout.colour), PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.colour == PngColour::palette) {
        png_set_PLTE(png_, info_, palette.data(), static_cast<int>(palette_size));
        if (alpha_size != 0) {
            png_set_tRNS(png_, info_, alpha.data(), static_cast<int>(alpha_size), nullptr);
        }
        // Our rows hold only indices of the palette they were made for; libpng's check of
        // every pixel against it would cost as much as all the rest of libpng's work on a row.
        png_set_check_for_invalid_index(png_, 0);
    }
    if (layout.pixels_per_unit_x != 0 && layout.pixels_per_unit_y != 0) {
        png_set_pHYs(png_, info_, layout.pixels_per_unit_x, layout.pixels_per_unit_y,
                     PNG_RESOLUTION_UNKNOWN);
    }
    png_write_info(png_, info_);
    return true;
}

bool PngRowWriter::write_row(const std::uint8_t* row) {
    if (png_ == nullptr || failed_) {
        return false;
    }
    if (setjmp(png_jmpbuf(png_))) {
        failed_ = true;
        return false;
    }
    // libpng takes a non-const row pointer but only reads it.
    png_write_row(png_, const_cast<png_bytep>(row));
    return true;
}

bool PngRowWriter::finish() {
    if (png_ == nullptr || failed_) {
        return false;
    }
    if (setjmp(png_jmpbuf(png_))) {
        failed_ = true;
        return false;
    }
    png_write_end(png_, info_);
    return true;
}

}  // namespace triplane::platform
