#include "platform/trace_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace triplane::platform {

std::optional<TraceLog> TraceLog::open(const std::string& path,
                                       const std::optional<FileIdentity>& picture) {
    if (names_file(path.c_str(), picture)) {
        return std::nullopt;
    }
    // Opened without truncation first, so a name that reaches the picture by another route
    // is caught before anything of it is lost; non-blocking so a FIFO without reader fails.
    UniqueFd fd{::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666)};
    if (!fd.valid()) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || S_ISDIR(status.st_mode) ||
        (picture && identify_descriptor(fd.get()) == picture)) {
        return std::nullopt;
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::nullopt;
    }
    if (S_ISREG(status.st_mode) && ::ftruncate(fd.get(), 0) != 0) {
        return std::nullopt;
    }
    return TraceLog{std::move(fd)};
}

bool TraceLog::write_line(std::string_view line) {
    std::string text{line};
    text += '\n';
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd_.get(), rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace triplane::platform
