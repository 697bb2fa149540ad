// make-icon SIZE FILE: writes the program's icon, SIZE pixels square, as a PNG.

#include <cstdio>
#include <exception>
#include <string>

#include "icon.hpp"
#include "platform/signals.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: make-icon SIZE FILE (writes the icon, SIZE pixels square, as a PNG).\n");
        return 1;
    }
    // So that Ctrl-C while the icon is written leaves no temporary file behind.
    triplane::platform::signals::install_ending_handlers();
    try {
        const triplane::samples::SampleCanvas icon = triplane::samples::make_icon(std::stoi(argv[1]));
        triplane::samples::write_icon_png(icon, argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-icon: %s\n", error.what());
        return 1;
    }
    return 0;
}
