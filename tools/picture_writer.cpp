#include "picture_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "image/image_format.hpp"
#include "image/row_encoder.hpp"

namespace triplane::samples {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& reason) {
    throw std::runtime_error("Could not write " + path.string() + ": " + reason + ".");
}

// The temporary file: closed and removed unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& final_path) {
        std::string name = (final_path.parent_path() / ("." + final_path.filename().string() +
                                                         ".XXXXXX"))
                               .string();
        fd_ = mkstemp(name.data());
        if (fd_ < 0) {
            fail(final_path, std::strerror(errno));
        }
        path_ = name;
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        close_file();
        if (!renamed_) {
            ::unlink(path_.c_str());
        }
    }

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    int close_file() {
        const int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }
    void mark_renamed() { renamed_ = true; }

private:
    int fd_ = -1;
    std::filesystem::path path_;
    bool renamed_ = false;
};

// mkstemp makes the file private; a picture gets the permissions any new file would.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::vector<std::uint8_t> decoded_row(const SampleCanvas& canvas, int y) {
    const std::size_t stride = plane_stride(static_cast<std::uint16_t>(canvas.width()));
    std::vector<std::uint8_t> row(3 * stride, 0);
    for (int x = 0; x < canvas.width(); ++x) {
        const int value = canvas.at(x, y);
        const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
        for (std::size_t plane = 0; plane < 3; ++plane) {
            if ((value >> plane) & 1) {
                row[plane * stride + static_cast<std::size_t>(x / 8)] |= bit;
            }
        }
    }
    return row;
}

std::vector<std::uint8_t> picture_bytes(const SampleCanvas& canvas) {
    std::vector<std::uint8_t> file(image_header_size);
    store_image_header(file.data(), static_cast<std::uint16_t>(canvas.width()),
                       static_cast<std::int16_t>(canvas.height()));
    std::vector<std::uint8_t> packed;
    for (int y = 0; y < canvas.height(); ++y) {
        const std::vector<std::uint8_t> decoded = decoded_row(canvas, y);
        packed.resize(record_length_size + encoded_size_limit(decoded.size()));
        const std::uint16_t length = encode_row(
            decoded.data(), static_cast<std::uint16_t>(decoded.size()),
            packed.data() + record_length_size);
        store_record_length(packed.data(), length);
        file.insert(file.end(), packed.begin(),
                    packed.begin() + static_cast<std::ptrdiff_t>(record_length_size + length));
    }
    return file;
}

void write_picture(const SampleCanvas& canvas, const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = picture_bytes(canvas);
    TemporaryFile temporary(path);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(temporary.fd(), bytes.data() + written,
                                       bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(path, std::strerror(errno));
        }
        written += static_cast<std::size_t>(result);
    }
    if (::fchmod(temporary.fd(), new_file_mode()) != 0 || ::fsync(temporary.fd()) != 0 ||
        temporary.close_file() != 0) {
        fail(path, std::strerror(errno));
    }
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
        fail(path, std::strerror(errno));
    }
    temporary.mark_renamed();
}

}  // namespace triplane::samples
