/*
 * Runs an Xvfb server for a test and reads back what a display shows. The constructor lets Xvfb
 * choose a free display number and waits for it to arrive through a pipe, which also tells that
 * the server is ready. The destructor asks the server to end, gives it some time and then kills
 * its process group. Screenshots need only a display name: they open a connection of their own and
 * turn the root window's pixels into RGB bytes.
 */
#include "support/x_server.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace triplane::testing {

namespace {

// Reads the display number Xvfb writes once it is ready to accept connections.
std::string read_display_number(int fd, std::chrono::milliseconds timeout) {
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        // Waits 100 ms at most, so that the deadline is looked at again; a timeout and an
        // interrupted poll both lead to another try.
        if (::poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char c = 0;
        if (::read(fd, &c, 1) != 1) {
            // The pipe ended before a newline, as it does when Xvfb exits early. Digits read so
            // far are dropped, and the empty result stands for failure.
            break;
        }
        if (c == '\n') {
            return number;
        }
        number += c;
    }
    return {};
}

int channel_value(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    // Finds the mask's lowest set bit. A mask of 0 has none to stop at, so it is handled above.
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    const unsigned long max = mask >> shift;
    // Scales a channel of any width to 0-255: for mask 0xF800 the shift is 11 and max is 31, so a
    // channel value of 16 becomes 16 * 255 / 31 = 131.
    return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

XvfbServer::XvfbServer(int width, int height, const std::filesystem::path& authority) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // A forked child keeps the same descriptor numbers, so the number of the write end can be put
    // in the arguments beforehand.
    const std::string fd_text = std::to_string(ready[1]);
    std::vector<std::string> args{"Xvfb", "-displayfd", fd_text, "-screen", "0", screen,
                                  "-nolisten", "tcp", "-noreset"};
    if (!authority.empty()) {
        args.insert(args.end(), {"-auth", authority.string()});
    }
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);
        ::fcntl(ready[1], F_SETFD, 0);  // keep the write end across exec
        const int null_fd = ::open("/dev/null", O_RDWR);
        ::dup2(null_fd, 0);
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
        ::execvp("Xvfb", argv.data());
        ::_exit(127);
    }
    ::close(ready[1]);
    // The parent's copy of the write end must be closed by now, or the pipe would never end when
    // Xvfb exits early and the read would last the full 20 seconds.
    const std::string number = read_display_number(ready[0], std::chrono::seconds(20));
    ::close(ready[0]);
    // A failed fork is noticed only here: no writer is left then, so the number comes back empty.
    if (pid_ < 0 || number.empty()) {
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // waitpid gives 0 while the server still runs, so this allows it 200 waits of 10 ms, about
        // 2 seconds, to clean up after SIGTERM.
        for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, &status, WNOHANG);
    }
}

Screenshot take_screenshot(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        throw std::runtime_error("cannot open display " + display);
    }
    const Window root = DefaultRootWindow(connection);
    XWindowAttributes attributes{};
    XGetWindowAttributes(connection, root, &attributes);
    XImage* image = XGetImage(connection, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    Screenshot shot;
    // Without an image the width stays 0, which is reported only after the connection has been
    // closed.
    if (image != nullptr) {
        shot.width = attributes.width;
        shot.height = attributes.height;
        shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
        std::size_t i = 0;
        for (int y = 0; y < shot.height; ++y) {
            for (int x = 0; x < shot.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                shot.rgb[i++] = static_cast<std::uint8_t>(channel_value(pixel, image->red_mask));
                shot.rgb[i++] = static_cast<std::uint8_t>(channel_value(pixel, image->green_mask));
                shot.rgb[i++] = static_cast<std::uint8_t>(channel_value(pixel, image->blue_mask));
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(connection);
    if (shot.width == 0) {
        throw std::runtime_error("cannot read the screen of " + display);
    }
    return shot;
}

}  // namespace triplane::testing
