/*
 * Turns one PNG into a picture file, a row at a time and in buffers reused from row to row.
 * convert_from_png settles whether the output may be replaced, opens the input, and gives
 * write_output a callback that runs write_picture_of_png. There each row goes from RGBA bytes to
 * dithered values 0-7, then to three bit planes, then to one coded record. Rows have to be taken
 * top down, since the dithering carries error from one to the next. Failures end up in the
 * JobResult, with an unreadable PNG told apart from a failed write by the source's error text.
 */
#include "convert/from_png.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "convert/output_target.hpp"
#include "convert/picture_input.hpp"
#include "convert/png_source.hpp"
#include "image/image_format.hpp"
#include "image/row_record.hpp"
#include "image/run_walk.hpp"
#include "platform/unique_fd.hpp"

namespace triplane::convert {

namespace {

// The input, open for one pass from its start: a file, a FIFO or a pipe alike.
struct OpenedPng {
    Stream stream;
    // Device and inode of the opened input, handed to write_output beside the output's path.
    std::optional<platform::FileIdentity> identity;
};

OpenedPng open_png(const std::string& path) {
    // O_NOCTTY keeps a terminal named as the input from becoming the process's controlling
    // terminal.
    platform::UniqueFd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (!fd.valid()) {
        throw InputError{std::string{"cannot be opened: "} + std::strerror(errno)};
    }
    // Asked of the descriptor, not the path, so the identity is that of the file being read even
    // if the path is renamed meanwhile.
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        throw InputError{std::string{"cannot be looked up: "} + std::strerror(errno)};
    }
    // A folder opens read-only without error and would fail only at the first read, with a less
    // clear message.
    if (S_ISDIR(status.st_mode)) {
        throw InputError{"is a folder, not a PNG"};
    }
    Stream stream{::fdopen(fd.get(), "rb")};
    if (!stream) {
        throw InputError{std::string{"cannot be read: "} + std::strerror(errno)};
    }
    // fdopen takes the descriptor over only when it succeeds, so `fd` keeps it until here; without
    // the release both owners would close it.
    fd.release();
    return {std::move(stream), platform::FileIdentity{status.st_dev, status.st_ino}};
}

}  // namespace

bool write_picture_of_png(PngSource& source, std::FILE* file, const FromPngOptions& options,
                          std::atomic<std::uint64_t>& rows_done) {
    const auto width = static_cast<std::uint16_t>(source.width());
    // Must cover the 3 * plane_stride(width) bytes pack_planes writes; encode_record codes this
    // many bytes of every row.
    const std::uint16_t count = decode_count(plane_stride(width));
    std::uint8_t header[image_header_size];
    store_image_header(header, width, static_cast<std::int16_t>(source.height()));
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header) {
        return false;
    }
    RowDithering dithering{options.display, options.dither, width};
    std::vector<std::uint8_t> values(width);
    std::vector<std::uint8_t> planes(count);
    // encode_record is not told the buffer's size, so the room has to be there beforehand.
    std::vector<std::uint8_t> record(record_size_limit(count));
    for (std::uint32_t y = 0; y < source.height(); ++y) {
        const std::uint8_t* rgba = source.next_row();
        if (rgba == nullptr) {
            return false;
        }
        dithering.next_row(rgba, values.data());
        pack_planes(values.data(), width, planes.data());
        const std::size_t size = encode_record(planes.data(), count, record.data());
        // A record this long is the coder's mistake and not the input's, hence logic_error, which
        // the InputError handler below does not take. Checked before the write, so such a record
        // never reaches the file.
        if (size > max_sound_record_length) {
            throw std::logic_error("row " + std::to_string(y) + " was coded into " +
                                   std::to_string(size) + " bytes, more than a record may hold");
        }
        if (std::fwrite(record.data(), 1, size, file) != size) {
            return false;
        }
        // Counted once the whole record is handed to the stream. Relaxed is enough for a bare
        // count: no other data is published through it.
        rows_done.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

namespace {

// Bit `plane` of eight pixel values, the first pixel in bit 7. Loaded as one little-endian
// word, the bits sit 8 apart; one multiplication gathers them into the top byte in reverse.
std::uint8_t gather_plane_bits(const std::uint8_t* eight_values, unsigned plane) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t word;
        std::memcpy(&word, eight_values, sizeof word);
        // The shift brings each value's bit to the bottom of its byte; the mask drops the bits
        // that crossed over from the next byte.
        const std::uint64_t bits = (word >> plane) & 0x0101010101010101ULL;
        // Pixel i sits at bit 8i and the factor's bit 9(7 - i) moves it to bit 63 - i. No two
        // partial products meet, so nothing carries. The first pixel alone gives 0x80, the last
        // alone 0x01.
        return static_cast<std::uint8_t>((bits * 0x8040201008040201ULL) >> 56);
    } else {
        unsigned byte = 0;
        for (unsigned i = 0; i < 8; ++i) {
            byte |= ((eight_values[i] >> plane) & 1U) << (7 - i);
        }
        return static_cast<std::uint8_t>(byte);
    }
}

}  // namespace

void pack_planes(const std::uint8_t* values, std::uint16_t width, std::uint8_t* planes) {
    const std::size_t stride = plane_stride(width);
    // Whole bytes are overwritten below and the tail only clears bits, so whatever lies past the
    // width keeps these ones.
    std::memset(planes, 0xFF, 3 * stride);
    const std::size_t whole_bytes = width / 8;
    for (std::size_t byte = 0; byte < whole_bytes; ++byte) {
        for (unsigned plane = 0; plane < 3; ++plane) {
            planes[plane * stride + byte] = gather_plane_bits(values + 8 * byte, plane);
        }
    }
    // The last few pixels; the bits past the width stay set.
    for (std::size_t x = 8 * whole_bytes; x < width; ++x) {
        // Taken singly, as gathering eight would read past the row's end. At width 10, pixels 8
        // and 9 use masks 0x80 and 0x40 of byte 1, and its low six bits stay set.
        const auto bit = static_cast<std::uint8_t>(0x80U >> (x % 8));
        for (std::size_t plane = 0; plane < 3; ++plane) {
            if (((values[x] >> plane) & 1U) == 0) {
                planes[plane * stride + x / 8] &= static_cast<std::uint8_t>(~bit);
            }
        }
    }
}

JobResult convert_from_png(const std::string& input, const std::string& output,
                           const FromPngOptions& options, std::atomic<std::uint64_t>& rows_done) {
    JobResult result;
    try {
        // Asked before the input is opened, so a refused job never waits for a FIFO's writer.
        if (std::optional<std::string> refusal = refusal_to_replace(output, options.force)) {
            result.fail(exit_failed, std::move(*refusal));
            return result;
        }
        // Has to outlive `source`, which is given only the raw stream pointer.
        const OpenedPng png = open_png(input);
        PngSource source{png.stream.get()};
        // The callback's false doesn't say which side failed, so the cause is noted here and
        // tested ahead of write_output's own failure.
        bool unreadable = false;
        const auto failure = write_output(png.identity, output, [&](std::FILE* file) {
            const bool written = write_picture_of_png(source, file, options, rows_done);
            unreadable = !written && !source.error().empty();
            return written;
        });
        if (unreadable) {
            result.fail(exit_failed, sentence(input, "cannot be read as a PNG: " + source.error()));
        } else if (failure) {
            result.fail(exit_failed, *failure);
        }
    } catch (const InputError& error) {
        result.fail(exit_failed, sentence(input, error.message));
    }
    return result;
}

}  // namespace triplane::convert
