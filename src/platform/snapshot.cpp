#include "platform/snapshot.hpp"

#include <cstdio>
#include <span>
#include <vector>

#include "platform/output_file.hpp"
#include "platform/png_writer.hpp"

namespace triplane::platform {

namespace {

std::vector<std::uint8_t> screen_rgb(const EmulatedAdapter& screen) {
    const VideoMode& mode = screen.mode();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(mode.width) * mode.height * 3);
    screen.copy_rgb(pixels);
    return pixels;
}

}  // namespace

bool write_screen_png(std::FILE* file, const EmulatedAdapter& screen) {
    const VideoMode& mode = screen.mode();
    const std::vector<std::uint8_t> pixels = screen_rgb(screen);
    const RgbPicture shot{static_cast<std::uint32_t>(mode.width),
                          static_cast<std::uint32_t>(mode.height), pixels.data(),
                          static_cast<std::uint32_t>(mode.pixels_per_unit_x),
                          static_cast<std::uint32_t>(mode.pixels_per_unit_y)};
    return write_png(file, shot);
}

bool write_snapshot(const EmulatedAdapter& screen, const std::string& path,
                    const std::optional<FileIdentity>& picture) {
    if (!screen.in_graphics_mode()) {
        return false;
    }
    const std::span<const FileIdentity> kept =
        picture ? std::span<const FileIdentity>{&*picture, 1} : std::span<const FileIdentity>{};
    return write_output_file(path, kept,
                             [&](std::FILE* file) { return write_screen_png(file, screen); })
        .ok();
}

}  // namespace triplane::platform
