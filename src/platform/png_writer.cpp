#include "platform/png_writer.hpp"

#include <png.h>

// libpng reports errors by longjmp. Everything between setjmp and the jump is kept to plain C
// objects, so no C++ destructor is ever skipped; the handlers print nothing.

namespace triplane::platform {

namespace {

extern "C" void png_error_silently(png_structp png, png_const_charp /*message*/) {
    png_longjmp(png, 1);
}

extern "C" void png_warning_silently(png_structp /*png*/, png_const_charp /*message*/) {}

}  // namespace

bool write_png(std::FILE* file, const RgbPicture& picture) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                              png_error_silently, png_warning_silently);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, picture.pixels_per_unit_x, picture.pixels_per_unit_y,
                 PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    const std::size_t row_bytes = std::size_t{picture.width} * 3;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        // libpng takes a non-const row pointer but only reads it.
        png_write_row(png, const_cast<png_bytep>(picture.pixels + y * row_bytes));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace triplane::platform
