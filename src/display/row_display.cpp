#include "display/row_display.hpp"

#include <algorithm>
#include <cstring>

#include "display/graphics_service.hpp"
#include "display/row_image.hpp"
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

void build_colour_row(const std::uint8_t* decoded, std::uint16_t plane_stride,
                      std::uint16_t copy_length, std::uint8_t* row_image) {
    std::memset(row_image + row_image_head_size, 0xFF, row_image_planes * plane_row_size);
    for (std::size_t plane = 0; plane < 3; ++plane) {
        std::memcpy(row_image + plane_row_offset(plane), decoded + plane * plane_stride,
                    copy_length);
    }
}

void build_monochrome_row(const std::uint8_t* decoded, std::uint16_t plane_stride,
                          std::uint8_t* row_image) {
    std::uint8_t* lit = row_image + plane_row_offset(0);
    const std::uint16_t combined = std::min<std::uint16_t>(plane_stride, plane_row_size);
    for (std::uint16_t i = 0; i < combined; ++i) {
        lit[i] = decoded[i] & decoded[plane_stride + i] & decoded[2 * plane_stride + i];
    }
    std::memset(lit + combined, 0xFF, plane_row_size - combined);
}

void draw_row(std::int16_t y) {
    if (shown_on == display_kind::colour) {
        build_colour_row(decode_buffer, decoded_plane_stride, copy_length, row_image);
    } else {
        build_monochrome_row(decode_buffer, decoded_plane_stride, row_image);
    }
    put_image(0, y, row_image, put_image_replace);
}
