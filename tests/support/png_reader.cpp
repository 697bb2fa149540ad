/*
 * Decodes a PNG file to RGB with libpng's simplified reader, then goes through the same bytes
 * again for the pixel shape. A file that is empty or that libpng rejects gives nullopt, while one
 * without a pixel shape still succeeds.
 */
#include "support/png_reader.hpp"

#include <png.h>

#include <cstring>

#include "support/process.hpp"

namespace triplane::testing {

namespace {

std::uint32_t load_big_endian(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

// libpng's simplified reader skips pHYs, so the chunk is found by walking the chunk list.
void read_pixel_shape(const std::vector<std::uint8_t>& file, PngPixels& pixels) {
    // The chunks start after the 8-byte signature.
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::uint32_t length = load_big_endian(&file[at]);
        // pHYs data is 9 bytes: two 4-byte counts and a unit byte, which is not looked at here.
        if (std::memcmp(&file[at + 4], "pHYs", 4) == 0 && length == 9 &&
            at + 8 + length <= file.size()) {
            pixels.pixels_per_unit_x = load_big_endian(&file[at + 8]);
            pixels.pixels_per_unit_y = load_big_endian(&file[at + 12]);
            return;
        }
        // Length, type and checksum take 12 bytes besides the data, so a 13-byte IHDR moves `at`
        // from 8 to 33.
        at += 12 + std::size_t{length};
    }
}

}  // namespace

std::optional<PngPixels> read_png(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> file = read_file(path);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (file.empty() || !png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGB;
    PngPixels pixels;
    pixels.width = image.width;
    pixels.height = image.height;
    // The size follows from image.format, so the format must be set first.
    pixels.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    read_pixel_shape(file, pixels);
    return pixels;
}

}  // namespace triplane::testing
