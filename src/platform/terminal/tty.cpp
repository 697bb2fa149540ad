#include "platform/terminal/tty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal/size_limits.hpp"

namespace triplane::platform::terminal {

std::optional<Tty> Tty::open_controlling() {
    UniqueFd fd{::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)};
    if (!fd.valid() || ::isatty(fd.get()) == 0) {
        return std::nullopt;
    }
    return Tty{std::move(fd)};
}

bool Tty::write_all(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

long Tty::read_some(char* buffer, std::size_t size, std::chrono::milliseconds timeout) const {
    pollfd poll_fd{fd(), POLLIN, 0};
    const int ready = ::poll(&poll_fd, 1, timeout.count() < 0 ? -1 : static_cast<int>(timeout.count()));
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
        return 0;
    }
    if (ready < 0) {
        return -1;
    }
    const ssize_t got = ::read(fd(), buffer, size);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return 0;
    }
    return got > 0 ? static_cast<long>(got) : -1;
}

WindowSize Tty::window_size() const {
    winsize size{};
    if (::ioctl(fd(), TIOCGWINSZ, &size) != 0) {
        return {};
    }
    return plausible_window({size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel});
}

}  // namespace triplane::platform::terminal
