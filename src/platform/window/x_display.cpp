#include "platform/window/x_display.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>

namespace triplane::platform {

namespace {

constexpr int accepted_status = 0;
constexpr int refused_status = 1;

// In the child: connects, says how it went in the exit status, and ends without running any of
// the parent's exit-time clean-ups.
[[noreturn]] void try_connection() {
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0 || ::dup2(nowhere, STDERR_FILENO) < 0) {
        ::_exit(refused_status);
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool accepted = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    ::_exit(accepted ? accepted_status : refused_status);
}

}  // namespace

bool x_display_accepts_client() {
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        try_connection();
    }
    int status = 0;
    pid_t waited = 0;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == accepted_status;
}

}  // namespace triplane::platform
