#include "display/row_display.hpp"

#include <algorithm>
#include <cstring>

#include "display/graphics_service.hpp"
#include "display/row_image.hpp"
#include "image/byte_blocks.hpp"
#include "image/image_format.hpp"
#include "viewer/buffers.hpp"

namespace {

// Set once by setup_row_display and held for the whole run.
display_kind shown_on = display_kind::colour;
std::uint16_t decoded_plane_stride = 0;
std::uint16_t copy_length = 0;

}  // namespace

void init_row_image() {
    row_image[0] = static_cast<std::uint8_t>(row_image_width & 0xFF);
    row_image[1] = static_cast<std::uint8_t>(row_image_width >> 8);
    row_image[2] = 1;
    row_image[3] = 0;
    std::memset(row_image + row_image_head_size, 0, row_image_size - row_image_head_size);
}

std::uint16_t colour_copy_length(std::uint16_t width) {
    const std::uint16_t clipped_width = std::min<std::uint16_t>(width, row_image_width);
    const auto length = static_cast<std::uint16_t>((clipped_width + 7) / 8);
    return std::min(length, plane_stride(width));
}

void setup_row_display(display_kind kind, std::uint16_t width) {
    shown_on = kind;
    decoded_plane_stride = plane_stride(width);
    copy_length = colour_copy_length(width);
}

namespace {

// A plane row of 80 bytes as five 16-byte blocks, in unrolled loops so both compilers make five
// plain moves of them.
constexpr std::size_t blocks_per_plane_row = plane_row_size / sizeof(block16);
static_assert(blocks_per_plane_row * sizeof(block16) == plane_row_size);

void fill_plane_row(std::uint8_t* to, std::uint8_t value) {
#pragma GCC unroll 5
    for (std::size_t at = 0; at < plane_row_size; at += sizeof(block16)) {
        splat_block16(to + at, value);
    }
}

void copy_plane_row(std::uint8_t* to, const std::uint8_t* from) {
#pragma GCC unroll 5
    for (std::size_t at = 0; at < plane_row_size; at += sizeof(block16)) {
        copy_block16(to + at, from + at);
    }
}

}  // namespace

void build_colour_row(const std::uint8_t* decoded, std::uint16_t plane_stride,
                      std::uint16_t copy_length, std::uint8_t* row_image) {
    for (std::size_t plane = 0; plane < 3; ++plane) {
        std::uint8_t* to = row_image + plane_row_offset(plane);
        const std::uint8_t* from = decoded + plane * plane_stride;
        if (copy_length == plane_row_size) {
            copy_plane_row(to, from);  // pictures 633 pixels wide or more: whole plane rows
        } else {
            fill_plane_row(to, 0xFF);
            std::memcpy(to, from, copy_length);
        }
    }
    fill_plane_row(row_image + plane_row_offset(3), 0xFF);
}

namespace {

// Pictures narrower than 625 pixels: byte by byte, then lit to the right of them. A function of
// its own, so the whole-row path pays for none of its registers.
[[gnu::noinline]] void build_narrow_monochrome_row(const std::uint8_t* decoded,
                                                   std::uint16_t plane_stride, std::uint8_t* lit) {
    const std::uint8_t* plane1 = decoded + plane_stride;
    const std::uint8_t* plane2 = decoded + 2 * std::size_t{plane_stride};
    for (std::uint16_t i = 0; i < plane_stride; ++i) {
        lit[i] = decoded[i] & plane1[i] & plane2[i];
    }
    std::memset(lit + plane_stride, 0xFF, plane_row_size - plane_stride);
}

}  // namespace

void build_monochrome_row(const std::uint8_t* decoded, std::uint16_t plane_stride,
                          std::uint8_t* row_image) {
    std::uint8_t* lit = row_image + plane_row_offset(0);
    if (plane_stride < plane_row_size) {
        build_narrow_monochrome_row(decoded, plane_stride, lit);
        return;
    }
    // Pictures 625 pixels wide or more: 16 bytes, 128 pixels, at a time.
    const std::uint8_t* plane1 = decoded + plane_stride;
    const std::uint8_t* plane2 = decoded + 2 * std::size_t{plane_stride};
#pragma GCC unroll 5
    for (std::size_t at = 0; at < plane_row_size; at += sizeof(block16)) {
        and_block16(lit + at, decoded + at, plane1 + at, plane2 + at);
    }
}

void draw_row(std::int16_t y) {
    if (shown_on == display_kind::colour) {
        build_colour_row(decode_buffer, decoded_plane_stride, copy_length, row_image);
    } else {
        build_monochrome_row(decode_buffer, decoded_plane_stride, row_image);
    }
    put_image(0, y, row_image, put_image_replace);
}
