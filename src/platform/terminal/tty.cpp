/*
 * Wraps reads and writes on the terminal's own descriptor and answers what must be known before
 * using it: whether it can be opened, its size, and whether this process is in its foreground.
 * Reads wait in `poll` first, so a timeout, a signal or a second descriptor can end them without
 * any input.
 */
#include "platform/terminal/tty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/terminal/size_limits.hpp"

namespace triplane::platform::terminal {

std::optional<Tty> Tty::open_controlling() {
    // O_NOCTTY keeps the open from acquiring a controlling terminal, and O_CLOEXEC keeps programs
    // started by exec from inheriting the descriptor.
    UniqueFd fd{::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)};
    if (!fd.valid() || ::isatty(fd.get()) == 0) {
        return std::nullopt;
    }
    return Tty{std::move(fd)};
}

bool Tty::write_all(std::string_view bytes) const {
    // A write may take only part: if 300 of 1000 bytes go out, the next pass sends the remaining
    // 700.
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

long Tty::read_some(char* buffer, std::size_t size, std::chrono::milliseconds timeout,
                    int wake_fd) const {
    // poll leaves out an entry whose descriptor is negative.
    std::array<pollfd, 2> poll_fds{{{fd(), POLLIN, 0}, {wake_fd, POLLIN, 0}}};
    const int ready = ::poll(poll_fds.data(), poll_fds.size(),
                             timeout.count() < 0 ? -1 : static_cast<int>(timeout.count()));
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
        return 0;
    }
    if (ready < 0) {
        return -1;
    }
    // A hang-up sets `revents` too, though only POLLIN was asked for, so it goes on to `read`,
    // whose 0 or error becomes -1.
    if (poll_fds[0].revents == 0) {
        return 0;  // only the wake-up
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
        // A failed query gives all zeros, from which `cell_from_window` makes an unknown cell
        // size.
        return {};
    }
    return plausible_window({size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel});
}

bool stdout_is_controlling_terminal() {
    // tcgetsid succeeds only for the calling process's own controlling terminal.
    const pid_t session = ::tcgetsid(STDOUT_FILENO);
    return session != -1 && session == ::getsid(0);
}

bool terminal_type_is_drawable() {
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::string_view{term} != "dumb";
}

bool in_foreground(int fd) {
    // tcgetpgrp gives -1 when `fd` is not the controlling terminal, which counts as not in the
    // foreground.
    const pid_t foreground = ::tcgetpgrp(fd);
    return foreground != -1 && foreground == ::getpgrp();
}

}  // namespace triplane::platform::terminal
