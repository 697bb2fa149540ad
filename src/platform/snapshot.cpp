#include "platform/snapshot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/png_writer.hpp"
#include "platform/unique_fd.hpp"

namespace triplane::platform {

namespace {

std::vector<std::uint8_t> screen_rgb(const EmulatedAdapter& screen) {
    const VideoMode& mode = screen.mode();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(mode.width) * mode.height * 3);
    screen.copy_rgb(pixels);
    return pixels;
}

// A new, private file in the target's folder, so the final rename stays on one file system.
std::string temporary_path_beside(const std::string& path) {
    const std::filesystem::path target{path};
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    return (folder / ("." + target.filename().string() + ".XXXXXX")).string();
}

mode_t creation_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool write_png_file(UniqueFd fd, const EmulatedAdapter& screen) {
    const VideoMode& mode = screen.mode();
    const std::vector<std::uint8_t> pixels = screen_rgb(screen);
    const RgbPicture picture{static_cast<std::uint32_t>(mode.width),
                             static_cast<std::uint32_t>(mode.height), pixels.data(),
                             static_cast<std::uint32_t>(mode.pixels_per_unit_x),
                             static_cast<std::uint32_t>(mode.pixels_per_unit_y)};
    std::FILE* file = ::fdopen(fd.get(), "wb");
    if (file == nullptr) {
        return false;
    }
    fd.release();  // the stream owns it now
    bool written = write_png(file, picture) && std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
    written = std::fclose(file) == 0 && written;
    return written;
}

}  // namespace

bool write_snapshot(const EmulatedAdapter& screen, const std::string& path,
                    const std::optional<FileIdentity>& picture) {
    if (!screen.in_graphics_mode() || names_file(path.c_str(), picture)) {
        return false;
    }
    std::string temporary = temporary_path_beside(path);
    UniqueFd fd{::mkostemp(temporary.data(), O_CLOEXEC)};
    if (!fd.valid()) {
        return false;
    }
    const bool written = ::fchmod(fd.get(), creation_mode()) == 0 &&
                         write_png_file(std::move(fd), screen) &&
                         !names_file(path.c_str(), picture) &&
                         std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        ::unlink(temporary.c_str());
    }
    return written;
}

}  // namespace triplane::platform
