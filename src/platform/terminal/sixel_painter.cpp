#include "platform/terminal/sixel_painter.hpp"

#include <sixel.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/resampling.hpp"
#include "platform/terminal/size_limits.hpp"
#include "platform/unique_handle.hpp"

namespace triplane::platform::terminal {

namespace {

// A terminal that doesn't say how many colours it holds is taken to hold the most sixel knows.
constexpr int default_colour_registers = SIXEL_PALETTE_MAX;

int append_to_string(char* data, int size, void* target) {
    static_cast<std::string*>(target)->append(data, static_cast<std::size_t>(size));
    return size;
}

// libsixel's output callback for a sink; a refused piece fails the encoding.
int write_to_sink(char* data, int size, void* target) {
    const Painter::Sink& sink = *static_cast<const Painter::Sink*>(target);
    return sink(std::string_view{data, static_cast<std::size_t>(size)}) ? size : -1;
}

using UniqueOutput = UniqueHandle<sixel_output_t, sixel_output_unref>;
using UniqueDither = UniqueHandle<sixel_dither_t, sixel_dither_unref>;

// An output through `write` to `target`, with 7-bit controls and colours given as RGB.
UniqueOutput make_output(sixel_write_function write, void* target) {
    sixel_output_t* raw_output = nullptr;
    if (SIXEL_FAILED(sixel_output_new(&raw_output, write, target, nullptr))) {
        return UniqueOutput{nullptr};
    }
    UniqueOutput output{raw_output};
    sixel_output_set_8bit_availability(output.get(), 0);
    sixel_output_set_palette_type(output.get(), SIXEL_PALETTETYPE_RGB);
    return output;
}

// A dither of `colours` registers; null when libsixel can't make one.
UniqueDither make_dither(int colours) {
    sixel_dither_t* raw_dither = nullptr;
    if (SIXEL_FAILED(sixel_dither_new(&raw_dither, colours, nullptr))) {
        return UniqueDither{nullptr};
    }
    return UniqueDither{raw_dither};
}

class SixelPainter final : public Painter {
public:
    SixelPainter(PixelSize limit, int colour_registers)
        : limit_(limit),
          colours_(std::clamp(colour_registers == 0 ? default_colour_registers : colour_registers,
                              2, SIXEL_PALETTE_MAX)) {}

    std::string paint(const EmulatedAdapter& screen, const CellGrid& grid) override {
        std::string bytes;
        paint_to(screen, grid, [&bytes](std::string_view piece) {
            bytes.append(piece);
            return true;
        });
        return bytes;
    }

    void paint_to(const EmulatedAdapter& screen, const CellGrid& grid, const Sink& write) override {
        // The row under the image stays free: after an image the cursor moves below it.
        const Placement placement = place_pixels(grid, 1, limit_);
        if (placement.size.width <= 0) {
            return;
        }
        const VideoMode& mode = screen.mode();
        const PixelSize screen_size{mode.width, mode.height};
        if (reduces(screen_size, placement.size)) {
            std::vector<std::uint8_t> rgb(static_cast<std::size_t>(mode.width) * mode.height * 3);
            screen.copy_rgb(rgb);
            const std::string image = encode_sixel_rgb(
                resample_rgb(rgb, screen_size, placement.size), placement.size, colours_,
                mode.palette);
            if (!image.empty()) {
                write(move_cursor(placement.column, placement.row) + image);
            }
            return;
        }
        // At 1x and above the image goes out as libsixel makes it, after the cursor movement.
        std::vector<std::uint8_t> scaled =
            scale_nearest(screen_indices(screen), screen_size, placement.size);
        bool moved = false;
        const Sink after_cursor = [&](std::string_view piece) {
            if (!moved) {
                moved = true;
                if (!write(move_cursor(placement.column, placement.row))) {
                    return false;
                }
            }
            return write(piece);
        };
        encode_sixel_to(scaled, placement.size, mode.palette, after_cursor);
    }

    // Scrolls the picture's screen up past its last row. A terminal keeps an image that was only
    // cleared (xterm does, and every image it keeps slows the drawing of the next); one that
    // scrolled off the screen is dropped.
    std::string erase() const override {
        return "\x1b[" + std::to_string(largest_grid_side) + "S";
    }

private:
    PixelSize limit_;
    int colours_;
};

}  // namespace

std::unique_ptr<Painter> make_sixel_painter(PixelSize limit, int colour_registers) {
    return std::make_unique<SixelPainter>(limit, colour_registers);
}

bool encode_sixel_to(std::span<std::uint8_t> pixels, PixelSize size,
                     std::span<const Rgb8> palette, const Painter::Sink& write) {
    if (palette.empty() || palette.size() > 256 ||
        pixels.size() != static_cast<std::size_t>(size.width) * size.height) {
        return false;
    }
    const UniqueOutput output = make_output(write_to_sink, const_cast<Painter::Sink*>(&write));
    if (!output) {
        return false;
    }
    const UniqueDither dither = make_dither(static_cast<int>(palette.size()));
    if (!dither) {
        return false;
    }
    std::vector<unsigned char> registers;
    for (const Rgb8& colour : palette) {
        registers.insert(registers.end(), {colour.red, colour.green, colour.blue});
    }
    sixel_dither_set_palette(dither.get(), registers.data());
    sixel_dither_set_pixelformat(dither.get(), SIXEL_PIXELFORMAT_PAL8);
    sixel_dither_set_diffusion_type(dither.get(), SIXEL_DIFFUSE_NONE);
    return !SIXEL_FAILED(
        sixel_encode(pixels.data(), size.width, size.height, 8, dither.get(), output.get()));
}

std::string encode_sixel(const std::vector<std::uint8_t>& pixels, PixelSize size,
                         std::span<const Rgb8> palette) {
    std::vector<std::uint8_t> copy(pixels);  // libsixel takes the pixels as writable
    std::string data;
    const bool encoded = encode_sixel_to(copy, size, palette, [&data](std::string_view piece) {
        data.append(piece);
        return true;
    });
    return encoded ? data : std::string{};
}

namespace {

// How far, per channel, a register may be from a true colour and still be taken for it: the
// quantiser's averaging moves a register a few steps, a blend of two colours lies much further.
constexpr int snap_distance = 16;

// libsixel's registers are averages of the pixels they stand for, so a register for a large area
// of white comes out a little grey. Each register near a true colour becomes that colour.
void snap_registers_to(sixel_dither_t* dither, std::span<const Rgb8> true_colours) {
    unsigned char* registers = sixel_dither_get_palette(dither);
    const int count = sixel_dither_get_num_of_palette_colors(dither);
    for (int i = 0; registers != nullptr && i < count; ++i) {
        unsigned char* reg = registers + static_cast<std::ptrdiff_t>(i) * 3;
        for (const Rgb8& colour : true_colours) {
            if (std::abs(reg[0] - colour.red) <= snap_distance &&
                std::abs(reg[1] - colour.green) <= snap_distance &&
                std::abs(reg[2] - colour.blue) <= snap_distance) {
                reg[0] = colour.red;
                reg[1] = colour.green;
                reg[2] = colour.blue;
                break;
            }
        }
    }
}

}  // namespace

std::string encode_sixel_rgb(const std::vector<std::uint8_t>& rgb, PixelSize size, int colours,
                             std::span<const Rgb8> true_colours) {
    if (colours < 2 || colours > SIXEL_PALETTE_MAX || size.width <= 0 || size.height <= 0 ||
        rgb.size() != static_cast<std::size_t>(size.width) * size.height * 3) {
        return {};
    }
    std::string data;
    const UniqueOutput output = make_output(append_to_string, &data);
    if (!output) {
        return {};
    }
    const UniqueDither dither = make_dither(colours);
    if (!dither) {
        return {};
    }
    // libsixel takes the pixels as writable; they are a copy of our own.
    std::vector<unsigned char> pixels(rgb.begin(), rgb.end());
    if (SIXEL_FAILED(sixel_dither_initialize(dither.get(), pixels.data(), size.width, size.height,
                                             SIXEL_PIXELFORMAT_RGB888, SIXEL_LARGE_AUTO,
                                             SIXEL_REP_AUTO, SIXEL_QUALITY_HIGH))) {
        return {};
    }
    snap_registers_to(dither.get(), true_colours);
    // Dithering would sprinkle the blended edges with noise; the nearest register is kept.
    sixel_dither_set_diffusion_type(dither.get(), SIXEL_DIFFUSE_NONE);
    if (SIXEL_FAILED(sixel_encode(pixels.data(), size.width, size.height, 3, dither.get(),
                                  output.get()))) {
        return {};
    }
    return data;
}

}  // namespace triplane::platform::terminal
