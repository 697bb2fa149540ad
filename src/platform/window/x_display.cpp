#include "platform/window/x_display.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "platform/unique_fd.hpp"

namespace triplane::platform {

namespace {

// While it lives, standard error is /dev/null; afterwards it is what it was, closed included.
// The viewer writes nothing there itself, so only the X client library's complaint is lost.
class StandardErrorSilenced {
public:
    StandardErrorSilenced() : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1)) {
        const UniqueFd nowhere{::open("/dev/null", O_WRONLY | O_CLOEXEC)};
        silenced_ = nowhere.valid() && ::dup2(nowhere.get(), STDERR_FILENO) == STDERR_FILENO;
    }
    ~StandardErrorSilenced() {
        if (!silenced_) {
            return;
        }
        if (saved_.valid()) {
            ::dup2(saved_.get(), STDERR_FILENO);
        } else {
            ::close(STDERR_FILENO);
        }
    }
    StandardErrorSilenced(const StandardErrorSilenced&) = delete;
    StandardErrorSilenced& operator=(const StandardErrorSilenced&) = delete;

    bool silenced() const { return silenced_; }

private:
    UniqueFd saved_;
    bool silenced_ = false;
};

}  // namespace

XServerProbe::XServerProbe() {
    const StandardErrorSilenced quiet;
    if (!quiet.silenced()) {
        return;  // a refusal could not be kept from the user's terminal
    }
    // xcb_connect gives an object to release even when it fails.
    connection_.reset(xcb_connect(nullptr, nullptr));
    accepted_ = connection_ && xcb_connection_has_error(connection_.get()) == 0;
}

}  // namespace triplane::platform
