#pragma once
// A private X server (Xvfb) for tests of what a person would see, and screenshots of it.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace triplane::testing {

class XvfbServer {
public:
    // Starts Xvfb on a free display number and waits until it accepts connections. With an
    // `authority` file (as xauth writes), only clients holding one of its cookies get in.
    XvfbServer(int width, int height, const std::filesystem::path& authority = {});
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer();

    const std::string& display() const { return display_; }  // ":N"

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top down

    std::array<std::uint8_t, 3> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// The whole root window of `display`.
Screenshot take_screenshot(const std::string& display);

}  // namespace triplane::testing
