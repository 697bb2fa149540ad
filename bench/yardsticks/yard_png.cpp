// yard-png FILE OUT.png: the colour display's screen of the picture as a 4-bit palette PNG,
// written with libpng at its default settings, with the mode's pixel shape in pHYs. The
// minimal program the viewer's headless snapshot is measured against.

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "screen.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: yard-png FILE OUT.png\n");
        return 2;
    }
    static yardstick::Screen screen;
    if (!yardstick::load_screen(argv[1], screen)) {
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "%s: can't be written\n", argv[2]);
        return 1;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        std::fprintf(stderr, "%s: can't be written\n", argv[2]);
        return 1;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, yardstick::screen_width, yardstick::screen_height, 4,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i] = {yardstick::palette[i].red, yardstick::palette[i].green,
                      yardstick::palette[i].blue};
    }
    png_set_PLTE(png, info, colours, 16);
    // 640x350 fills a 4:3 monitor: pixels 48 across for 35 down.
    png_set_pHYs(png, info, 48, 35, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    png_byte row[yardstick::screen_width / 2];
    for (const auto& pixels : screen) {
        for (int x = 0; x < yardstick::screen_width; x += 2) {
            row[x / 2] = static_cast<png_byte>(pixels[x] << 4 | pixels[x + 1]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0 ? 0 : 1;
}
