#include "convert/picture_input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "image/image_format.hpp"
#include "image/run_walk.hpp"
#include "platform/unique_fd.hpp"

namespace triplane::convert {

namespace {

// The header and every positive row at the longest record length: nothing sound is longer, so
// a stream beyond it is refused rather than held in memory without bound.
constexpr std::size_t max_stream_bytes =
    image_header_size + std::size_t{32767} * max_sound_record_length;

std::string system_phrase(const char* what, int error) {
    return std::string{what} + ": " + std::strerror(error);
}

}  // namespace

PictureInput::PictureInput(std::string path) : path_(std::move(path)) {
    const platform::UniqueFd fd{::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (!fd.valid()) {
        throw InputError{system_phrase("cannot be opened", errno)};
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        throw InputError{system_phrase("cannot be looked up", errno)};
    }
    if (S_ISDIR(status.st_mode)) {
        throw InputError{"is a folder, not a picture"};
    }
    identity_ = platform::FileIdentity{status.st_dev, status.st_ino};
    if (S_ISREG(status.st_mode)) {
        return;
    }
    in_memory_ = true;
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw InputError{system_phrase("cannot be read", errno)};
        }
        if (got == 0) {
            break;
        }
        bytes_.insert(bytes_.end(), chunk, chunk + got);
        if (bytes_.size() > max_stream_bytes) {
            throw InputError{"is a stream longer than any picture can be (" +
                             std::to_string(max_stream_bytes) + " bytes); give it as a file"};
        }
    }
}

Stream PictureInput::open() const {
    if (in_memory_) {
        // An empty buffer can't be opened by fmemopen; a one-byte window that is never read past
        // the size set below stands in for it.
        static std::uint8_t empty[1];
        void* data = bytes_.empty() ? empty : const_cast<std::uint8_t*>(bytes_.data());
        Stream stream{::fmemopen(data, bytes_.empty() ? 1 : bytes_.size(), "rb")};
        if (!stream) {
            throw InputError{system_phrase("cannot be read", errno)};
        }
        if (bytes_.empty()) {
            std::fseek(stream.get(), 0, SEEK_END);
        }
        return stream;
    }
    Stream stream{std::fopen(path_.c_str(), "rbe")};
    if (!stream) {
        throw InputError{system_phrase("cannot be opened", errno)};
    }
    if (platform::identify_descriptor(::fileno(stream.get())) != identity_) {
        throw InputError{"was replaced by another file while being converted"};
    }
    return stream;
}

}  // namespace triplane::convert
