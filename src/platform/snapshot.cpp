#include "platform/snapshot.hpp"

#include <array>
#include <cstdio>
#include <span>

#include "platform/output_file.hpp"
#include "platform/png_writer.hpp"

namespace triplane::platform {

bool write_screen_png(std::FILE* file, const EmulatedAdapter& screen) {
    const VideoMode& mode = screen.mode();
    // One plane is one bit a pixel; more planes take four bits, the smallest depth above.
    const bool one_plane = mode.bit_planes == 1;
    PngLayout layout{static_cast<std::uint32_t>(mode.width),
                     static_cast<std::uint32_t>(mode.height),
                     PngColour::palette,
                     one_plane ? 1 : 4,
                     mode.palette,
                     static_cast<std::uint32_t>(mode.pixels_per_unit_x),
                     static_cast<std::uint32_t>(mode.pixels_per_unit_y)};
    // Unfiltered: filters cost time and, on palette rows of runs, make the file larger.
    // zlib's level 2 is its fastest here, and smaller than level 1; the default level 6 takes
    // two and a half times as long for a file a quarter smaller.
    layout.filters = PNG_FILTER_NONE;
    layout.compression_level = 2;
    PngRowWriter png;
    if (!png.start(file, layout)) {
        return false;
    }
    std::array<std::uint8_t, max_screen_width / 2> nibbles{};
    for (int y = 0; y < mode.height; ++y) {
        const std::uint8_t* row = nibbles.data();
        if (one_plane) {
            row = screen.plane_row(0, y).data();
        } else {
            screen.copy_nibble_row(y, nibbles.data());
        }
        if (!png.write_row(row)) {
            return false;
        }
    }
    return png.finish();
}

bool write_snapshot(const EmulatedAdapter& screen, const std::string& path,
                    const std::optional<FileIdentity>& picture) {
    if (!screen.in_graphics_mode()) {
        return false;
    }
    const std::span<const FileIdentity> kept =
        picture ? std::span<const FileIdentity>{&*picture, 1} : std::span<const FileIdentity>{};
    // A snapshot is made again from its picture at will: it is renamed into place whole, but
    // the viewer does not wait for the disk.
    return write_output_file(
               path, kept, [&](std::FILE* file) { return write_screen_png(file, screen); },
               Durability::unsynced)
        .ok();
}

}  // namespace triplane::platform
