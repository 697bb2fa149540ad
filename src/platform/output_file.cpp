#include "platform/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/signals.hpp"
#include "platform/unique_fd.hpp"
#include "platform/unique_handle.hpp"

namespace triplane::platform {

namespace {

OutputResult refused(OutputFault fault) { return {fault}; }

OutputResult system_failure(OutputStep step, int error = errno) {
    return {OutputFault::system_error, step, error};
}

FileIdentity identity_of(const struct stat& status) { return {status.st_dev, status.st_ino}; }

bool is_kept(const FileIdentity& identity, std::span<const FileIdentity> kept_files) {
    return std::find(kept_files.begin(), kept_files.end(), identity) != kept_files.end();
}

bool reaches_kept_file(const std::string& path, std::span<const FileIdentity> kept_files) {
    const std::optional<FileIdentity> identity = identify_path(path.c_str());
    return identity && is_kept(*identity, kept_files);
}

// What a new file gets: mkostemp makes it private, every other new file follows the umask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The name the kernel knows an open file by: the end of its chain of links, however reached.
std::optional<std::string> name_of_open_file(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::array<char, PATH_MAX> name{};
    const ssize_t length = ::readlink(link.c_str(), name.data(), name.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= name.size()) {
        return std::nullopt;
    }
    return std::string(name.data(), static_cast<std::size_t>(length));
}

// `.NAME.XXXXXX` in the target's folder, so the rename stays on one file system. NAME is cut
// short where needed for the whole to fit in a file name, never inside a UTF-8 character.
std::string temporary_template_beside(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    constexpr std::size_t added = std::char_traits<char>::length("..XXXXXX");
    std::size_t keep = std::min(name.size(), std::size_t{NAME_MAX} - added);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    name.resize(keep);
    return folder + "." + name + ".XXXXXX";
}

// A file this writer created: removed again, by an ending signal too, unless kept.
class CreatedFile {
public:
    CreatedFile() = default;
    CreatedFile(const CreatedFile&) = delete;
    CreatedFile& operator=(const CreatedFile&) = delete;
    ~CreatedFile() { remove(); }

    // Called inside the creation window, right after the file was created, so no ending
    // signal falls between its creation and its registration.
    bool track(std::string path) {
        path_ = std::move(path);
        slot_ = signals::remove_on_ending_signal(path_.c_str());
        return slot_ >= 0;
    }
    void keep() {
        const signals::BlockedSignals blocked;
        signals::forget_removal(slot_);
        slot_ = -1;
        path_.clear();
    }
    void remove() {
        if (path_.empty()) {
            return;
        }
        const signals::BlockedSignals blocked;
        ::unlink(path_.c_str());
        signals::forget_removal(slot_);
        slot_ = -1;
        path_.clear();
    }

private:
    std::string path_;
    int slot_ = -1;
};

// Fills, flushes and closes the stream on `fd`, synced to disk as well when `sync`.
OutputResult write_stream(UniqueFd fd, const OutputFill& fill, bool sync) {
    UniqueHandle<std::FILE, std::fclose> file{::fdopen(fd.get(), "wb")};
    if (!file) {
        return system_failure(OutputStep::write);
    }
    fd.release();  // the stream owns it now
    errno = 0;
    if (!fill(file.get())) {
        const int error = errno;
        return std::ferror(file.get()) ? system_failure(OutputStep::write, error != 0 ? error : EIO)
                                       : refused(OutputFault::content_failed);
    }
    if (std::fflush(file.get()) != 0) {
        return system_failure(OutputStep::write);
    }
    if (sync && ::fsync(::fileno(file.get())) != 0) {
        return system_failure(OutputStep::sync);
    }
    if (std::fclose(file.release()) != 0) {
        return system_failure(OutputStep::write);
    }
    return {};
}

// Absent or a regular file: a temporary beside it, renamed over it once complete.
OutputResult replace_through_temporary(const std::string& target,
                                       std::span<const FileIdentity> kept_files,
                                       const OutputFill& fill, bool sync) {
    std::string temporary = temporary_template_beside(target);
    CreatedFile created;
    UniqueFd fd;
    {
        const signals::CreationWindow window;
        if (!window.allowed()) {
            return system_failure(OutputStep::create_temporary, EINTR);
        }
        fd.reset(::mkostemp(temporary.data(), O_CLOEXEC));
        if (!fd.valid()) {
            return system_failure(OutputStep::create_temporary);
        }
        if (!created.track(temporary)) {
            return system_failure(OutputStep::create_temporary, ENAMETOOLONG);
        }
    }
    if (::fchmod(fd.get(), new_file_mode()) != 0) {
        return system_failure(OutputStep::create_temporary);
    }
    if (const OutputResult written = write_stream(std::move(fd), fill, sync); !written.ok()) {
        return written;
    }
    // Once more just before the rename: the name may have been pointed at a kept file since.
    if (reaches_kept_file(target, kept_files)) {
        return refused(OutputFault::kept_file);
    }
    const signals::BlockedSignals blocked;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return system_failure(OutputStep::rename);
    }
    created.keep();
    return {};
}

// A dangling link: its final target is created through it, and removed again on failure.
OutputResult create_through_link(const std::string& path, const OutputFill& fill, bool sync) {
    CreatedFile created;
    UniqueFd fd;
    {
        const signals::CreationWindow window;
        if (!window.allowed()) {
            return system_failure(OutputStep::create, EINTR);
        }
        fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666));
        if (!fd.valid()) {
            return system_failure(OutputStep::create);
        }
        const std::optional<std::string> name = name_of_open_file(fd.get());
        if (!name) {
            return system_failure(OutputStep::create, ENAMETOOLONG);
        }
        if (!created.track(*name)) {
            return system_failure(OutputStep::create, ENAMETOOLONG);
        }
    }
    if (const OutputResult written = write_stream(std::move(fd), fill, sync); !written.ok()) {
        return written;
    }
    created.keep();
    return {};
}

// A FIFO or a device node, written straight in. A FIFO is opened without blocking only to
// learn whether anything reads it; the writes then block as usual.
OutputResult write_straight_in(const std::string& path, const FileIdentity& found, bool fifo,
                               const OutputFill& fill) {
    const int nonblocking = fifo ? O_NONBLOCK : 0;
    UniqueFd fd{::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | nonblocking)};
    if (!fd.valid()) {
        return fifo && errno == ENXIO ? refused(OutputFault::no_reader)
                                      : system_failure(OutputStep::open);
    }
    if (identify_descriptor(fd.get()) != found) {
        return refused(OutputFault::changed);
    }
    if (fifo) {
        const int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
            return system_failure(OutputStep::open);
        }
    }
    return write_stream(std::move(fd), fill, false);
}

bool is_symbolic_link(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

const char* step_phrase(OutputStep step) {
    switch (step) {
        case OutputStep::look_up:
            return "cannot look it up";
        case OutputStep::open:
            return "cannot open it";
        case OutputStep::create_temporary:
            return "cannot create a temporary file beside it";
        case OutputStep::create:
            return "cannot create it";
        case OutputStep::write:
            return "cannot write it";
        case OutputStep::sync:
            return "cannot save it to disk";
        case OutputStep::rename:
            return "cannot move the finished file into place";
    }
    return "cannot write it";
}

}  // namespace

OutputResult write_output_file(const std::string& path, std::span<const FileIdentity> kept_files,
                               const OutputFill& fill, Durability durability) {
    const bool sync = durability == Durability::synced;
    // Opening with O_PATH follows the whole chain of links without opening what it ends at.
    const UniqueFd found{::open(path.c_str(), O_PATH | O_CLOEXEC)};
    if (!found.valid()) {
        const int error = errno;
        if (error == ELOOP) {
            return refused(OutputFault::link_loop);
        }
        if (error != ENOENT) {
            return system_failure(OutputStep::look_up, error);
        }
        return is_symbolic_link(path) ? create_through_link(path, fill, sync)
                                      : replace_through_temporary(path, kept_files, fill, sync);
    }
    struct stat status {};
    if (::fstat(found.get(), &status) != 0) {
        return system_failure(OutputStep::look_up);
    }
    const FileIdentity identity = identity_of(status);
    if (is_kept(identity, kept_files)) {
        return refused(OutputFault::kept_file);
    }
    switch (status.st_mode & S_IFMT) {
        case S_IFREG: {
            if (!is_symbolic_link(path)) {
                return replace_through_temporary(path, kept_files, fill, sync);
            }
            const std::optional<std::string> target = name_of_open_file(found.get());
            if (!target) {
                return system_failure(OutputStep::look_up, ENAMETOOLONG);
            }
            return replace_through_temporary(*target, kept_files, fill, sync);
        }
        case S_IFIFO:
            return write_straight_in(path, identity, true, fill);
        case S_IFCHR:
        case S_IFBLK:
            return write_straight_in(path, identity, false, fill);
        case S_IFDIR:
            return refused(OutputFault::folder);
        default:
            return refused(OutputFault::socket);
    }
}

std::string describe(const OutputResult& result) {
    switch (result.fault) {
        case OutputFault::none:
            return "it was written";
        case OutputFault::folder:
            return "it is a folder";
        case OutputFault::socket:
            return "it is a socket";
        case OutputFault::link_loop:
            return "its symbolic links loop or nest too deeply";
        case OutputFault::kept_file:
            return "it is a file being read";
        case OutputFault::no_reader:
            return "it is a FIFO that no program is reading";
        case OutputFault::changed:
            return "it was replaced by another file while being opened";
        case OutputFault::content_failed:
            return "its content could not be made";
        case OutputFault::system_error:
            return std::string{step_phrase(result.step)} + ": " + std::strerror(result.error);
    }
    return "it could not be written";
}

}  // namespace triplane::platform
