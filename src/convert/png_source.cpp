/*
 * Opens a PNG in two stages and hands out its rows as RGBA. The constructor reads the first bytes
 * itself and checks signature, header and size; libpng then gets those same bytes again through
 * read_bytes before the rest of the file. read_header picks the route: libpng's own conversions,
 * or raw palette indices that are expanded here. A libpng error lands in keep_error, which stores
 * the text and jumps back into the method that called libpng; that method returns false, and the
 * constructor throws or next_row gives null.
 */
#include "convert/png_source.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "convert/picture_input.hpp"

// libpng reports errors by longjmp. Everything between each setjmp and the jump is kept to plain
// C objects, so no C++ destructor is ever skipped.

namespace triplane::convert {

namespace {

constexpr std::size_t rgba_bytes = 4;

// Chunks libpng keeps in memory (palettes, text, colour profiles) are far below this; a larger
// one is skipped with a warning rather than allocated.
constexpr png_alloc_size_t max_chunk_bytes = 4 * 1024 * 1024;

// Each byte is widened before its shift, so a high first byte can't run into a sign bit. The bytes
// 00 00 14 A0 give 5280.
std::uint32_t load_big_endian(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

bool is_png_start(const std::uint8_t* start, std::size_t size) {
    // The size is tested first so that the comparison never looks at bytes that weren't read;
    // png_sig_cmp gives 0 for a match.
    return size >= 8 && png_sig_cmp(start, 0, 8) == 0;
}

extern "C" void keep_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngSource::ReadState*>(png_get_error_ptr(png));
    // The text is copied before the jump, as it may sit in a frame the jump abandons, like the one
    // in read_bytes. A long message is cut to fit.
    std::snprintf(state->message, sizeof state->message, "%s", message);
    // libpng requires that its error handler never returns. The jump goes to the latest setjmp on
    // this png, so a method must set its own before calling libpng.
    png_longjmp(png, 1);
}

// Passed in place of a null pointer, which would make libpng print its warnings to stderr.
extern "C" void ignore_warning(png_structp /*png*/, png_const_charp /*message*/) {}

// The bytes read to check the header first, then the rest of the file.
extern "C" void read_bytes(png_structp png, png_bytep data, size_t length) {
    auto* state = static_cast<PngSource::ReadState*>(png_get_io_ptr(png));
    // With 30 of the 33 first bytes used, a request for 40 takes 3 from memory and 37 from the
    // file. Once they are used up this is 0 and reads go straight to the file.
    const std::size_t from_start = std::min(length, png_start_size - state->start_used);
    std::memcpy(data, state->start + state->start_used, from_start);
    state->start_used += from_start;
    const std::size_t rest = length - from_start;
    if (rest > 0 && std::fread(data + from_start, 1, rest, state->file) != rest) {
        char message[160];
        if (std::ferror(state->file)) {
            std::snprintf(message, sizeof message, "the file could not be read: %s",
                          std::strerror(errno));
        } else {
            std::snprintf(message, sizeof message, "the file ends before its last row");
        }
        png_error(png, message);
    }
}

}  // namespace

std::uint32_t announced_png_height(const std::uint8_t* start, std::size_t size) {
    // The height is the four bytes from 20 on, after the signature (8), chunk length (4), chunk
    // type (4) and width (4), hence the minimum of 24.
    return is_png_start(start, size) && size >= 24 ? load_big_endian(start + 20) : 0;
}

PngSource::PngSource(std::FILE* file) {
    state_.file = file;
    const std::size_t got = std::fread(state_.start, 1, png_start_size, file);
    if (!is_png_start(state_.start, got)) {
        throw InputError{"is not a PNG (it does not start with a PNG's signature)"};
    }
    // The PNG standard puts IHDR first with 13 bytes of data; only then do the fixed offsets 16
    // and 20 below hold width and height.
    if (got < png_start_size || load_big_endian(state_.start + 8) != 13 ||
        std::memcmp(state_.start + 12, "IHDR", 4) != 0) {
        throw InputError{"is not a PNG that can be read (it has no header where it should)"};
    }
    const std::uint32_t width = load_big_endian(state_.start + 16);
    const std::uint32_t height = load_big_endian(state_.start + 20);
    if (width < 1 || width > max_picture_width || height < 1 || height > max_picture_height) {
        throw InputError{"is " + std::to_string(width) + "x" + std::to_string(height) +
                         " pixels; a picture is 1 to " + std::to_string(max_picture_width) +
                         " pixels wide and 1 to " + std::to_string(max_picture_height) + " high"};
    }

    // libpng keeps the address of state_ for its callbacks, so this object has to stay where it is
    // while reading goes on.
    libpng_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state_, keep_error, ignore_warning);
    if (libpng_.png != nullptr) {
        libpng_.info = png_create_info_struct(libpng_.png);
    }
    if (libpng_.png == nullptr || libpng_.info == nullptr) {
        throw InputError{"cannot be read: libpng could not be set up"};
    }
    png_set_user_limits(libpng_.png, max_picture_width, max_picture_height);
    png_set_chunk_malloc_max(libpng_.png, max_chunk_bytes);
    png_set_read_fn(libpng_.png, &state_, read_bytes);
    if (!read_header()) {
        throw InputError{"cannot be read as a PNG: " + error()};
    }
    width_ = png_get_image_width(libpng_.png, libpng_.info);
    height_ = png_get_image_height(libpng_.png, libpng_.info);
    // Palette rows stay packed, with the last byte filled up: 10 pixels of 1 bit take (10 + 7) / 8
    // = 2 bytes, against 40 as RGBA.
    const std::size_t row_bytes = by_palette_
                                      ? (std::size_t{width_} * static_cast<std::size_t>(index_bits_) + 7) / 8
                                      : std::size_t{width_} * rgba_bytes;
    // libpng writes as many bytes a row as it reports here, and the buffers below are sized by
    // row_bytes; a difference would write past their end.
    if (png_get_rowbytes(libpng_.png, libpng_.info) != row_bytes) {
        throw InputError{"cannot be read as a PNG: its pixels did not turn into 8-bit RGBA"};
    }
    if (by_palette_) {
        indices_.resize(row_bytes);
    }
    // An interlaced picture gets its much larger buffer in the first next_row call.
    if (!interlaced_) {
        pixels_.resize(std::size_t{width_} * rgba_bytes);
    }
}

PngSource::LibpngRead::~LibpngRead() {
    if (png != nullptr) {
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
}

// Every kind of PNG turns into 8-bit RGBA: palettes and grey expanded, transparency as alpha,
// 16-bit samples scaled (rounded, not cut), opaque pictures given an opaque alpha.
bool PngSource::read_header() {
    // setjmp gives 0 when called and non-zero when keep_error jumps back. It is set anew in each
    // method that reads, since jumping into a function that has already returned is undefined.
    if (setjmp(png_jmpbuf(libpng_.png))) {
        return false;
    }
    png_read_info(libpng_.png, libpng_.info);
    const png_byte colour = png_get_color_type(libpng_.png, libpng_.info);
    const png_byte depth = png_get_bit_depth(libpng_.png, libpng_.info);
    const bool transparency = png_get_valid(libpng_.png, libpng_.info, PNG_INFO_tRNS) != 0;
    interlaced_ = png_get_interlace_type(libpng_.png, libpng_.info) != PNG_INTERLACE_NONE;
    // No conversion is asked for on this route, so libpng delivers the indices as stored. An
    // interlaced palette picture takes the general route below.
    if (colour == PNG_COLOR_TYPE_PALETTE && !interlaced_) {
        take_palette(transparency);
        png_read_update_info(libpng_.png, libpng_.info);
        return true;
    }
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(libpng_.png);
    }
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) {
        png_set_expand_gray_1_2_4_to_8(libpng_.png);
    }
    if (transparency) {
        png_set_tRNS_to_alpha(libpng_.png);
    }
    if (depth == 16) {
        png_set_scale_16(libpng_.png);
    }
    // The palette type carries the colour bit too, so this picks out grey, with or without alpha.
    if ((colour & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(libpng_.png);
    }
    // Where transparency was given, the step above already makes an alpha channel, and a filler
    // would not be wanted.
    if ((colour & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) {
        png_set_add_alpha(libpng_.png, 0xFF, PNG_FILLER_AFTER);
    }
    if (interlaced_) {
        png_set_interlace_handling(libpng_.png);
    }
    // Brings info up to date with the conversions chosen above; the constructor's row size check
    // depends on it, so they must all come before.
    png_read_update_info(libpng_.png, libpng_.info);
    return true;
}

// Entries the PNG's palette lacks are black, as libpng's own palette holds them; entries
// without a transparency of their own are opaque.
void PngSource::take_palette(bool transparency) {
    index_bits_ = png_get_bit_depth(libpng_.png, libpng_.info);
    // All 256 entries are filled, so any index finds a colour: in a 4-bit picture with 10 entries,
    // index 12 gives opaque black.
    for (auto& entry : palette_rgba_) {
        entry = {0, 0, 0, 0xFF};
    }
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(libpng_.png, libpng_.info, &palette, &entries) != 0) {
        for (int i = 0; i < entries && i < 256; ++i) {
            palette_rgba_[static_cast<std::size_t>(i)] = {palette[i].red, palette[i].green,
                                                          palette[i].blue, 0xFF};
        }
    }
    png_bytep alpha = nullptr;
    int alphas = 0;
    // A PNG may list fewer alphas than colours: with 16 colours and 3 alphas, entries 3 to 15 keep
    // the 0xFF set above.
    if (transparency && png_get_tRNS(libpng_.png, libpng_.info, &alpha, &alphas, nullptr) != 0) {
        for (int i = 0; i < alphas && i < 256; ++i) {
            palette_rgba_[static_cast<std::size_t>(i)][3] = alpha[i];
        }
    }
    by_palette_ = true;
}

namespace {

// Samples of `bits` bits, the leftmost pixel in the high bits of its byte, through `palette`.
template <unsigned bits>
void expand_indices(const std::uint8_t* indices, std::uint32_t width,
                    const std::array<std::array<std::uint8_t, 4>, 256>& palette, std::uint8_t* rgba) {
    constexpr unsigned per_byte = 8 / bits;
    constexpr unsigned mask = (1U << bits) - 1;
    for (std::uint32_t x = 0; x < width; x += per_byte) {
        const unsigned byte = indices[x / per_byte];
        // The last byte may be only partly used: at 2 bits and a width of 10, the third byte
        // starts at pixel 8 and gives 2 pixels.
        const std::uint32_t pixels = std::min<std::uint32_t>(per_byte, width - x);
        for (std::uint32_t i = 0; i < pixels; ++i) {
            // At 2 bits the shifts are 6, 4, 2 and 0, so the byte 0xE4 gives the indices 3, 2, 1,
            // 0.
            const unsigned index = (byte >> (8 - bits * (i + 1))) & mask;
            std::memcpy(rgba + 4 * std::size_t{x + i}, palette[index].data(), 4);
        }
    }
}

}  // namespace

void PngSource::rgba_of_indices() {
    // Turns the depth into a template argument, which makes shift and mask constants in the inner
    // loop.
    switch (index_bits_) {
        case 1:
            return expand_indices<1>(indices_.data(), width_, palette_rgba_, pixels_.data());
        case 2:
            return expand_indices<2>(indices_.data(), width_, palette_rgba_, pixels_.data());
        case 4:
            return expand_indices<4>(indices_.data(), width_, palette_rgba_, pixels_.data());
        default:
            return expand_indices<8>(indices_.data(), width_, palette_rgba_, pixels_.data());
    }
}

bool PngSource::read_whole_picture() {
    std::vector<png_bytep> rows(height_);
    for (std::uint32_t y = 0; y < height_; ++y) {
        rows[y] = pixels_.data() + std::size_t{y} * width_ * rgba_bytes;
    }
    // The row table is built before setjmp and left alone afterwards, so it is still valid after a
    // jump and is freed by the normal return.
    png_bytepp row_pointers = rows.data();
    if (setjmp(png_jmpbuf(libpng_.png))) {
        return false;
    }
    png_read_image(libpng_.png, row_pointers);
    return true;
}

bool PngSource::read_one_row() {
    png_bytep row = by_palette_ ? indices_.data() : pixels_.data();
    if (setjmp(png_jmpbuf(libpng_.png))) {
        return false;
    }
    png_read_row(libpng_.png, row, nullptr);
    return true;
}

const std::uint8_t* PngSource::next_row() {
    // The first call decodes all passes at once; later calls only step through pixels_.
    if (interlaced_ && next_row_ == 0) {
        pixels_.resize(std::size_t{width_} * height_ * rgba_bytes);
        if (!read_whole_picture()) {
            return nullptr;
        }
    } else if (!interlaced_) {
        if (!read_one_row()) {
            return nullptr;
        }
        if (by_palette_) {
            rgba_of_indices();
        }
    }
    const std::uint8_t* rgba =
        pixels_.data() + (interlaced_ ? std::size_t{next_row_} * width_ * rgba_bytes : 0);
    // Callers stop after height() rows: the count isn't compared with height_ here, and for an
    // interlaced picture a further row would lie beyond pixels_.
    ++next_row_;
    return rgba;
}

}  // namespace triplane::convert
