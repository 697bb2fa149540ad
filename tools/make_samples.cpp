// make-samples DIR: writes the sample pictures into DIR, one line on standard output for each.

#include <cstdio>
#include <exception>
#include <filesystem>

#include "picture_writer.hpp"
#include "platform/signals.hpp"
#include "sample_pictures.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make-samples DIR (writes the sample pictures into DIR).\n");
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
