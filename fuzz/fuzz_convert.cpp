// The converter's to-png, from-png and info on arbitrary input, in process and in memory. The
// first byte chooses what the rest is and the options:
//   bit 0      0: a picture (info, then to-png), 1: a PNG (from-png)
//   bit 1      the display: colour or monochrome
//   bits 2-3   from-png's dithering: diffusion, ordered, none, diffusion
//   bit 4      to-png's --aspect; bit 5 --salvage; bit 6 --fast; bit 7 --size 40
// Every call must end in a result or a clean fault, never a crash. A sound picture's PNG read
// back by from-png gives a picture whose PNG is the same bytes: the same pixels, since a sound
// picture only uses the colours the display shows.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "convert/from_png.hpp"
#include "convert/info_report.hpp"
#include "convert/picture_input.hpp"
#include "convert/picture_scan.hpp"
#include "convert/png_source.hpp"
#include "convert/whole_picture.hpp"
#include "fuzz_check.hpp"
#include "platform/video_modes.hpp"

namespace {

using namespace triplane::convert;
using Bytes = std::vector<std::uint8_t>;

// Pictures beyond this many pixels are skipped: their PNGs only cost time, not coverage.
constexpr std::uint64_t largest_written_pixels = std::uint64_t{1} << 18;

// A stream reading `bytes`, which stay the caller's.
Stream reading(const Bytes& bytes) {
    // fmemopen refuses an empty buffer; an empty stream reads from a buffer of one byte, none of it.
    static char nothing = 0;
    Stream stream{bytes.empty() ? ::fmemopen(&nothing, 1, "rb")
                                : ::fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb")};
    FUZZ_CHECK(stream);
    if (bytes.empty()) {
        std::fgetc(stream.get());
    }
    return stream;
}

// A stream writing into memory; bytes() closes it and gives what was written.
class MemoryOutput {
public:
    MemoryOutput() : file_{::open_memstream(&buffer_, &size_)} { FUZZ_CHECK(file_ != nullptr); }
    MemoryOutput(const MemoryOutput&) = delete;
    MemoryOutput& operator=(const MemoryOutput&) = delete;
    ~MemoryOutput() {
        close();
        std::free(buffer_);
    }
    std::FILE* file() const { return file_; }
    Bytes bytes() {
        close();
        return Bytes(buffer_, buffer_ + size_);
    }

private:
    void close() {
        if (file_ != nullptr) {
            FUZZ_CHECK(std::fclose(file_) == 0);
            file_ = nullptr;
        }
    }
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

struct Choices {
    bool png = false;
    display_kind display = display_kind::colour;
    DitherKind dither = DitherKind::diffusion;
    WholePictureOptions picture;
};

Choices choices_of(std::uint8_t byte) {
    Choices choices;
    choices.png = (byte & 0x01) != 0;
    choices.display = (byte & 0x02) != 0 ? display_kind::monochrome : display_kind::colour;
    constexpr DitherKind dithers[] = {DitherKind::diffusion, DitherKind::ordered, DitherKind::none,
                                      DitherKind::diffusion};
    choices.dither = dithers[(byte >> 2) & 0x03];
    choices.picture.display = choices.display;
    choices.picture.aspect = (byte & 0x10) != 0;
    choices.picture.salvage = (byte & 0x20) != 0;
    choices.picture.fast = (byte & 0x40) != 0;
    choices.picture.size = (byte & 0x80) != 0 ? 40 : 0;
    return choices;
}

// info: the text and the JSON of any scan, and the viewer's outcome on both displays.
void check_info(const PictureScan& scan) {
    const std::string text = info_text("fuzz.tpi", scan);
    FUZZ_CHECK(!text.empty() && text.back() == '\n');
    const std::string json = info_json("fuzz.tpi", scan);
    FUZZ_CHECK(!json.empty() && json.back() == '\n');
    FUZZ_CHECK(nlohmann::json::accept(json));
    for (const int rows : {colour_mode_height, monochrome_mode_height}) {
        const ViewerOutcome outcome = scan.viewer_outcome(rows);
        FUZZ_CHECK(outcome.exit_code == 0 || outcome.exit_code == 8);
        FUZZ_CHECK(outcome.rows_drawn >= 0 && outcome.rows_drawn <= rows);
    }
}

// to-png of a picture the scan lets through, as the converter does; nullopt when it refuses it.
std::optional<Bytes> to_png(const Bytes& picture, const PictureScan& scan,
                            const WholePictureOptions& options) {
    if ((!scan.sound() && !options.salvage) || scan.height <= 0 || scan.width == 0 ||
        std::uint64_t{scan.width} * static_cast<std::uint64_t>(scan.height) > largest_written_pixels) {
        return std::nullopt;
    }
    const Stream stream = reading(picture);
    MemoryOutput png;
    FUZZ_CHECK(write_whole_picture(stream.get(), png.file(), options, nullptr));
    Bytes bytes = png.bytes();
    FUZZ_CHECK(bytes.size() > 8 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G');
    return bytes;
}

// from-png of any bytes: a picture, or nullopt with the sentence saying why not.
std::optional<Bytes> from_png(const Bytes& png, display_kind display, DitherKind dither) {
    const Stream stream = reading(png);
    std::atomic<std::uint64_t> rows_done{0};
    try {
        PngSource source{stream.get()};
        FUZZ_CHECK(source.width() >= 1 && source.width() <= max_picture_width);
        FUZZ_CHECK(source.height() >= 1 && source.height() <= max_picture_height);
        if (std::uint64_t{source.width()} * source.height() > largest_written_pixels) {
            return std::nullopt;
        }
        MemoryOutput picture;
        if (!write_picture_of_png(source, picture.file(), FromPngOptions{display, dither, false},
                                  rows_done)) {
            FUZZ_CHECK(!source.error().empty());
            return std::nullopt;
        }
        Bytes bytes = picture.bytes();
        const PictureScan scan = scan_picture(reading(bytes).get());
        FUZZ_CHECK(scan.sound() && scan.warnings.empty());
        FUZZ_CHECK(scan.width == source.width());
        FUZZ_CHECK(scan.height == static_cast<std::int16_t>(source.height()));
        return bytes;
    } catch (const InputError& error) {
        FUZZ_CHECK(!error.message.empty());
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const Choices choices = choices_of(data[0]);
    const Bytes input(data + 1, data + size);
    if (choices.png) {
        from_png(input, choices.display, choices.dither);
        return 0;
    }

    const PictureScan scan = scan_picture(reading(input).get());
    check_info(scan);
    const std::optional<Bytes> png = to_png(input, scan, choices.picture);
    if (!png || !scan.sound() || choices.picture.aspect || choices.picture.size != 0) {
        return 0;
    }
    // The round trip: the PNG read back, and that picture's PNG the same.
    const std::optional<Bytes> again = from_png(*png, choices.display, DitherKind::diffusion);
    FUZZ_CHECK(again.has_value());
    const PictureScan again_scan = scan_picture(reading(*again).get());
    FUZZ_CHECK(again_scan.width == scan.width && again_scan.height == scan.height);
    const std::optional<Bytes> png_again = to_png(*again, again_scan, choices.picture);
    FUZZ_CHECK(png_again.has_value() && *png_again == *png);
    return 0;
}
