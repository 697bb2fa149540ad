// yard-sixel FILE WIDTH HEIGHT: the colour display's screen of the picture, scaled to WIDTH x
// HEIGHT by repeating pixels (at least the screen's own size), encoded once by libsixel with the
// fixed 16-colour palette and written to standard output. The minimal program the viewer's first
// sixel frame is measured against.

#include <sixel.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "screen.hpp"

namespace {

int write_out(char* data, int size, void*) {
    return static_cast<int>(std::fwrite(data, 1, static_cast<std::size_t>(size), stdout));
}

}  // namespace

int main(int argc, char** argv) {
    const auto request = yardstick::parse_sized_request(argc, argv, "yard-sixel FILE WIDTH HEIGHT (at least 640 x 350)", yardstick::screen_width, yardstick::screen_height);
    if (!request) {
        return 2;
    }
    const int width = request->a;
    const int height = request->b;
    static yardstick::Screen screen;
    if (!yardstick::load_screen(request->file, screen)) {
        return 1;
    }
    // Each target pixel shows the screen pixel under its centre.
    std::vector<unsigned char> scaled(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const int source_y = (2 * y + 1) * yardstick::screen_height / (2 * height);
        for (int x = 0; x < width; ++x) {
            const int source_x = (2 * x + 1) * yardstick::screen_width / (2 * width);
            scaled[static_cast<std::size_t>(y) * width + x] = screen[source_y][source_x];
        }
    }

    sixel_output_t* output = nullptr;
    sixel_dither_t* dither = nullptr;
    if (SIXEL_FAILED(sixel_output_new(&output, write_out, nullptr, nullptr)) ||
        SIXEL_FAILED(sixel_dither_new(&dither, 16, nullptr))) {
        std::fprintf(stderr, "yard-sixel: libsixel failed\n");
        return 1;
    }
    sixel_output_set_8bit_availability(output, 0);
    sixel_output_set_palette_type(output, SIXEL_PALETTETYPE_RGB);
    unsigned char registers[16 * 3];
    for (int i = 0; i < 16; ++i) {
        registers[i * 3] = yardstick::palette[i].red;
        registers[i * 3 + 1] = yardstick::palette[i].green;
        registers[i * 3 + 2] = yardstick::palette[i].blue;
    }
    sixel_dither_set_palette(dither, registers);
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    sixel_dither_set_diffusion_type(dither, SIXEL_DIFFUSE_NONE);
    const bool encoded = !SIXEL_FAILED(sixel_encode(scaled.data(), width, height, 8, dither, output));
    std::fflush(stdout);
    sixel_dither_unref(dither);
    sixel_output_unref(output);
    return encoded ? 0 : 1;
}
