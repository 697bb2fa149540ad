#include "platform/terminal/sixel_painter.hpp"

#include <sixel.h>

#include <vector>

#include "platform/unique_handle.hpp"

namespace triplane::platform::terminal {

namespace {

int append_to_string(char* data, int size, void* target) {
    static_cast<std::string*>(target)->append(data, static_cast<std::size_t>(size));
    return size;
}

class SixelPainter final : public Painter {
public:
    explicit SixelPainter(PixelSize limit) : limit_(limit) {}

    std::string paint(const EmulatedAdapter& screen, const CellGrid& grid) override {
        // The row under the image stays free: after an image the cursor moves below it.
        const Placement placement = place_pixels(grid, 1, limit_);
        if (placement.size.width <= 0) {
            return {};
        }
        const VideoMode& mode = screen.mode();
        const std::vector<std::uint8_t> scaled =
            scale_nearest(screen_indices(screen), {mode.width, mode.height}, placement.size);
        std::string image = encode_sixel(scaled, placement.size, mode.palette);
        if (image.empty()) {
            return {};
        }
        return move_cursor(placement.column, placement.row) + image;
    }

private:
    PixelSize limit_;
};

}  // namespace

std::unique_ptr<Painter> make_sixel_painter(PixelSize limit) {
    return std::make_unique<SixelPainter>(limit);
}

std::string encode_sixel(const std::vector<std::uint8_t>& pixels, PixelSize size,
                         std::span<const Rgb8> palette) {
    if (palette.empty() || palette.size() > 256 ||
        pixels.size() != static_cast<std::size_t>(size.width) * size.height) {
        return {};
    }
    std::string data;
    sixel_output_t* raw_output = nullptr;
    if (SIXEL_FAILED(sixel_output_new(&raw_output, append_to_string, &data, nullptr))) {
        return {};
    }
    const UniqueHandle<sixel_output_t, sixel_output_unref> output{raw_output};
    sixel_output_set_8bit_availability(output.get(), 0);
    sixel_output_set_palette_type(output.get(), SIXEL_PALETTETYPE_RGB);

    sixel_dither_t* raw_dither = nullptr;
    if (SIXEL_FAILED(sixel_dither_new(&raw_dither, static_cast<int>(palette.size()), nullptr))) {
        return {};
    }
    const UniqueHandle<sixel_dither_t, sixel_dither_unref> dither{raw_dither};
    std::vector<unsigned char> registers;
    for (const Rgb8& colour : palette) {
        registers.insert(registers.end(), {colour.red, colour.green, colour.blue});
    }
    sixel_dither_set_palette(dither.get(), registers.data());
    sixel_dither_set_pixelformat(dither.get(), SIXEL_PIXELFORMAT_PAL8);
    sixel_dither_set_diffusion_type(dither.get(), SIXEL_DIFFUSE_NONE);

    std::vector<unsigned char> indices(pixels.begin(), pixels.end());
    if (SIXEL_FAILED(sixel_encode(indices.data(), size.width, size.height, 8, dither.get(),
                                  output.get()))) {
        return {};
    }
    return data;
}

}  // namespace triplane::platform::terminal
