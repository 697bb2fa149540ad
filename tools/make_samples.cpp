// make-samples DIR: writes the sample pictures into DIR, one line on standard output for each.
// make-samples --large WIDTH HEIGHT FILE: one large picture of bands, lines and circles, for
// measuring the converter on big files.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "picture_writer.hpp"
#include "platform/signals.hpp"
#include "sample_pictures.hpp"

namespace {

triplane::samples::SampleCanvas make_large_picture(int width, int height) {
    triplane::samples::SampleCanvas canvas{width, height};
    for (int band = 0; band * 64 < height; ++band) {
        canvas.fill_dithered_gradient(0, band * 64, width, 64, band % 8, (band + 5) % 8);
    }
    for (int x = 0; x < width; x += 97) {
        canvas.draw_line(x, 0, width - 1 - x, height - 1, 7);
    }
    for (int y = 200; y < height; y += 400) {
        canvas.draw_round_circle(width / 2, y, 150, (y / 400) % 8);
    }
    return canvas;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string{argv[1]} == "--large") {
        triplane::platform::signals::install_ending_handlers();
        try {
            const triplane::samples::SampleCanvas canvas =
                make_large_picture(std::stoi(argv[2]), std::stoi(argv[3]));
            triplane::samples::write_picture(canvas, argv[4]);
            std::printf("Wrote %s (%dx%d).\n", argv[4], canvas.width(), canvas.height());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "make-samples: %s\n", error.what());
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make-samples DIR (writes the sample pictures into DIR), or make-samples --large WIDTH HEIGHT FILE.\n");
        return 1;
    }
    // So that Ctrl-C while a picture is written leaves no temporary file behind.
    triplane::platform::signals::install_ending_handlers();
    const std::filesystem::path directory = argv[1];
    try {
        for (const auto& sample : triplane::samples::sample_pictures()) {
            const std::filesystem::path path = directory / sample.file_name;
            const triplane::samples::SampleCanvas canvas = sample.make();
            triplane::samples::write_picture(canvas, path);
            std::printf("Wrote %s (%dx%d).\n", path.c_str(), canvas.width(), canvas.height());
        }
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "make-samples: %s\n", error.what());
        return 1;
    }
    return 0;
}
