/*
 * Writes a picture's plane rows as a PNG, and gives the screen writers their shape and size
 * calculations. write_whole_picture reads the header, then decodes rows strictly in file order and
 * builds each PNG row from a PlaneBits view of the current decoded row. When a size is asked for,
 * it hands over to write_sized_picture, which first collects the whole picture as RGB because the
 * reduction works on all of it. Plane bytes missing from a row cut short become black pixels.
 */
#include "convert/whole_picture.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "convert/row_reader.hpp"
#include "image/image_format.hpp"
#include "platform/planar_rows.hpp"
#include "platform/png_writer.hpp"
#include "platform/resampling.hpp"

namespace triplane::convert {

namespace {

using platform::Rgb8;

constexpr std::uint8_t colour_missing = 8;  // the palette entry after the eight colours

// The colours the colour display shows for plane values 0-7, then black for missing pixels.
constexpr std::array<Rgb8, 9> whole_picture_palette{
    platform::standard_palette[8],  platform::standard_palette[9],  platform::standard_palette[10],
    platform::standard_palette[11], platform::standard_palette[12], platform::standard_palette[13],
    platform::standard_palette[14], platform::standard_palette[15], platform::rgb_6bit(0, 0, 0)};

struct PlaneBits {
    const std::uint8_t* decoded;
    std::size_t stride;
    std::size_t valid_bytes;

    // Whether pixel x's byte came from the file in all three planes.
    bool present(std::size_t x) const {
        // Plane 2 comes last, so a byte present in it is present in the other two. With stride 80
        // and 165 valid bytes, bytes 0 to 4 pass, which is pixels 0 to 39. The first test also
        // fails every pixel when the stride is 0.
        const std::size_t byte = x / 8;
        return byte < stride && 2 * stride + byte < valid_bytes;
    }
    // The pixel's value: plane k gives bit k.
    std::uint8_t value(std::size_t x) const {
        // The leftmost pixel is the top bit. Pixel 10 is bit 5 of byte 1; plane bits 1, 0, 1 there
        // give 1 + 4 = 5. Nothing is checked here, so callers must first know that the pixel is
        // present.
        const std::size_t byte = x / 8;
        const int shift = 7 - static_cast<int>(x % 8);
        return static_cast<std::uint8_t>(((decoded[byte] >> shift) & 1) |
                                         (((decoded[stride + byte] >> shift) & 1) << 1) |
                                         (((decoded[2 * stride + byte] >> shift) & 1) << 2));
    }
};

// The plane bytes of this many leading pixels are there in all three planes; the rest of the
// row is missing.
std::uint32_t present_pixels(const PlaneBits& bits, std::uint32_t width) {
    // The comparison keeps the unsigned subtraction from wrapping on a row cut before plane 2. The
    // stride can reach past the width: at width 625 and stride 80 a complete row offers 640
    // pixels, cut to 625 below.
    const std::size_t whole_bytes = bits.valid_bytes > 2 * bits.stride
                                        ? std::min(bits.stride, bits.valid_bytes - 2 * bits.stride)
                                        : 0;
    return static_cast<std::uint32_t>(std::min<std::size_t>(width, 8 * whole_bytes));
}

void build_colour_row(const PlaneBits& bits, std::uint32_t width, std::uint8_t* row) {
    const std::uint32_t present = present_pixels(bits, width);
    const std::array<const std::uint8_t*, 3> planes{bits.decoded, bits.decoded + bits.stride,
                                                    bits.decoded + 2 * bits.stride};
    // Whole plane bytes of present pixels: eight pixels, four PNG bytes, at a time.
    platform::planes_to_nibbles(planes, present / 8, row);
    // A multiple of 8, so the loop starts on an even pixel. That matters because the row buffer is
    // reused: an even pixel overwrites its whole byte, and the odd one after it only adds the low
    // half.
    std::uint32_t x = present / 8 * 8;
    // The last few pixels, and the missing ones, one at a time.
    for (; x < width; ++x) {
        const std::uint8_t index = x < present ? bits.value(x) : colour_missing;
        if (x % 2 == 0) {
            row[x / 2] = static_cast<std::uint8_t>(index << 4);
        } else {
            row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | index);
        }
    }
}

// Lit where all three planes are set: the planes' bytes anded are the 1-bit PNG's bytes.
void build_monochrome_row(const PlaneBits& bits, std::uint32_t width, std::uint8_t* row) {
    const std::uint32_t present = present_pixels(bits, width);
    const std::uint8_t* plane0 = bits.decoded;
    const std::uint8_t* plane1 = plane0 + bits.stride;
    const std::uint8_t* plane2 = plane1 + bits.stride;
    const std::size_t row_bytes = (std::size_t{width} + 7) / 8;
    const std::size_t present_bytes = present / 8;
    for (std::size_t byte = 0; byte < present_bytes; ++byte) {
        row[byte] = static_cast<std::uint8_t>(plane0[byte] & plane1[byte] & plane2[byte]);
    }
    // Zeroing the rest makes missing pixels black and gives the loop below clear bits to set. With
    // 12 pixels present, byte 0 comes from the anding, and pixels 8 to 11 can set the top four
    // bits of byte 1.
    std::memset(row + present_bytes, 0, row_bytes - present_bytes);
    for (std::uint32_t x = static_cast<std::uint32_t>(8 * present_bytes); x < present; ++x) {
        if (bits.value(x) == 7) {
            row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
        }
    }
}

platform::PngLayout layout_for(std::uint32_t width, std::uint32_t height,
                               const WholePictureOptions& options) {
    const platform::VideoMode& mode = mode_of(options.display);
    platform::PngLayout layout;
    layout.width = width;
    layout.height = output_height(height, options);
    if (options.display == display_kind::colour) {
        layout.colour = platform::PngColour::palette;
        layout.bit_depth = 4;
        // Index 8 stands for missing pixels, so the palette has an entry for it only when
        // salvaging.
        layout.palette = std::span{whole_picture_palette}.first(options.salvage ? 9 : 8);
    } else {
        layout.colour = platform::PngColour::grey;
        layout.bit_depth = 1;
    }
    // With rows already repeated, the pixels are square; giving the mode's shape as well would
    // stretch the picture twice.
    layout.pixels_per_unit_x = options.aspect ? 1 : static_cast<std::uint32_t>(mode.pixels_per_unit_x);
    layout.pixels_per_unit_y = options.aspect ? 1 : static_cast<std::uint32_t>(mode.pixels_per_unit_y);
    layout.compression_level = options.fast ? 2 : -1;
    return layout;
}

}  // namespace

const platform::VideoMode& mode_of(display_kind display) {
    return display == display_kind::colour ? platform::colour_mode : platform::monochrome_mode;
}

std::uint32_t output_height(std::uint32_t height, const WholePictureOptions& options) {
    if (!options.aspect) {
        return height;
    }
    const platform::VideoMode& mode = mode_of(options.display);
    // 64 bits keep the product from overflowing, and adding half of `down` rounds to nearest. If
    // `across` were 48 and `down` 35, 350 rows would give (16800 + 17) / 35 = 480.
    const auto across = static_cast<std::uint64_t>(mode.pixels_per_unit_x);
    const auto down = static_cast<std::uint64_t>(mode.pixels_per_unit_y);
    return static_cast<std::uint32_t>((height * across + down / 2) / down);
}

std::uint32_t source_row(std::uint32_t y, std::uint32_t height, std::uint32_t stretched) {
    // Takes the source row under the middle of the output row. Stretching 2 rows to 3 gives 2/6,
    // 6/6 and 10/6, so rows 0, 1 and 1. Results never decrease as y grows and stay below the
    // height, which lets write_whole_picture read its stream forwards only. With equal heights,
    // row y gives y.
    return static_cast<std::uint32_t>((std::uint64_t{2} * y + 1) * height / (std::uint64_t{2} * stretched));
}

platform::PixelSize monitor_size(platform::PixelSize picture, display_kind display, int longer) {
    const platform::VideoMode& mode = mode_of(display);
    const double shown_height =
        static_cast<double>(picture.height) * mode.pixels_per_unit_x / mode.pixels_per_unit_y;
    // A picture shown 640 wide and 480 high, with `longer` 320, gets scale 0.5 and becomes 320 by
    // 240. Adding 0.5 below rounds, and the lower bound keeps a very thin picture from losing a
    // side.
    const double scale = longer / std::max(static_cast<double>(picture.width), shown_height);
    return {std::max(1, static_cast<int>(picture.width * scale + 0.5)),
            std::max(1, static_cast<int>(shown_height * scale + 0.5))};
}

bool write_sized_rgb(std::FILE* file, std::span<const std::uint8_t> rgb, platform::PixelSize source,
                     display_kind display, const WholePictureOptions& options) {
    const platform::PixelSize target = monitor_size(source, display, options.size);
    const std::vector<std::uint8_t> reduced = platform::resample_rgb(rgb, source, target);
    const platform::PngLayout layout{static_cast<std::uint32_t>(target.width),
                                     static_cast<std::uint32_t>(target.height),
                                     platform::PngColour::rgb, 8, {}, 1, 1,
                                     options.fast ? 2 : -1};
    platform::PngRowWriter png;
    // An empty reduction counts as a failure, before the PNG is started.
    if (reduced.empty() || !png.start(file, layout)) {
        return false;
    }
    const std::size_t row_bytes = platform::png_row_bytes(layout);
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        if (!png.write_row(reduced.data() + y * row_bytes)) {
            return false;
        }
    }
    return png.finish();
}

namespace {

// The whole picture in RGB, for reducing: the one output that holds every pixel at once.
bool write_sized_picture(std::FILE* stream, std::FILE* file, const WholePictureOptions& options,
                         std::atomic<std::uint64_t>* rows_done) {
    std::uint8_t header[image_header_size] = {};
    std::fread(header, 1, image_header_size, stream);
    const std::uint16_t width = header_width(header);
    const auto height = static_cast<std::uint32_t>(header_height(header));
    const std::uint16_t stride = plane_stride(width);
    RowReader rows{stream, decode_count(stride)};
    std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
    std::vector<std::uint8_t> indices(width);
    for (std::uint32_t y = 0; y < height; ++y) {
        rows.next_row();
        const PlaneBits bits{rows.decoded(), stride, rows.valid_bytes()};
        for (std::uint32_t x = 0; x < width; ++x) {
            // A missing pixel's 8 picks black from the colour palette and, being other than 7,
            // counts as unlit on the monochrome display. All nine colours can be used here
            // whatever `salvage` says, since the PNG is RGB.
            const std::uint8_t value = bits.present(x) ? bits.value(x) : colour_missing;
            indices[x] = options.display == display_kind::colour
                             ? value
                             : static_cast<std::uint8_t>(value == 7 ? 1 : 0);
        }
        const std::span<const Rgb8> palette =
            options.display == display_kind::colour ? std::span<const Rgb8>{whole_picture_palette}
                                                    : std::span<const Rgb8>{platform::monochrome_palette};
        platform::palette_to_rgb(indices, palette, rgb.data() + std::size_t{y} * width * 3);
        if (rows_done != nullptr) {
            rows_done->fetch_add(1, std::memory_order_relaxed);
        }
    }
    return write_sized_rgb(file, rgb, {width, static_cast<int>(height)}, options.display, options);
}

}  // namespace

bool write_whole_picture(std::FILE* stream, std::FILE* file, const WholePictureOptions& options,
                         std::atomic<std::uint64_t>* rows_done) {
    // Branches before the header is read, since write_sized_picture reads it from the same stream.
    if (options.size != 0) {
        return write_sized_picture(stream, file, options, rows_done);
    }
    // A header cut short (only ever salvaged) reads as zeros where it is missing.
    std::uint8_t header[image_header_size] = {};
    std::fread(header, 1, image_header_size, stream);
    const std::uint16_t width = header_width(header);
    const auto height = static_cast<std::uint32_t>(header_height(header));
    const std::uint16_t stride = plane_stride(width);
    const platform::PngLayout layout = layout_for(width, height, options);

    platform::PngRowWriter png;
    if (!png.start(file, layout)) {
        return false;
    }
    RowReader rows{stream, decode_count(stride)};
    std::vector<std::uint8_t> png_row(platform::png_row_bytes(layout));
    std::uint32_t rows_read = 0;
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        const std::uint32_t wanted = source_row(y, height, layout.height);
        // A repeated row is written again from png_row, which keeps the last row built. For 2 rows
        // stretched to 3, the third output row wants row 1 with 2 already read, so nothing is
        // decoded.
        if (wanted >= rows_read) {
            while (rows_read <= wanted) {
                rows.next_row();
                ++rows_read;
                if (rows_done != nullptr) {
                    // Counts source rows as they are read, so repeated output rows add nothing.
                    rows_done->fetch_add(1, std::memory_order_relaxed);
                }
            }
            const PlaneBits bits{rows.decoded(), stride, rows.valid_bytes()};
            if (options.display == display_kind::colour) {
                build_colour_row(bits, width, png_row.data());
            } else {
                build_monochrome_row(bits, width, png_row.data());
            }
        }
        if (!png.write_row(png_row.data())) {
            return false;
        }
    }
    return png.finish();
}

}  // namespace triplane::convert
