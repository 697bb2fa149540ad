/*
 * Turns the emulated screen into one string of kitty graphics escapes. A paint finds the picture's
 * place on the grid, scales the screen to that size as RGB, then deflates, encodes and chunks it,
 * and puts the delete of the old picture and a cursor move in front. The image id is the only
 * state kept between paints, and it ties each new picture to the one it replaces and to the final
 * erase.
 */
#include "platform/terminal/kitty_painter.hpp"

#include <zlib.h>

#include <algorithm>

#include "platform/resampling.hpp"

namespace triplane::platform::terminal {

namespace {

// A multiple of 4, so each chunk but the last holds whole base64 groups, as the protocol requires.
constexpr std::size_t chunk_size = 4096;  // the protocol's largest payload per escape

std::vector<std::uint8_t> deflate_bytes(const std::vector<std::uint8_t>& bytes) {
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> compressed(length);
    // On success `length` shrinks from the worst-case bound to the bytes really written. An empty
    // result can only mean failure, because a zlib stream has at least a header.
    if (compress2(compressed.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()),
                  Z_BEST_SPEED) != Z_OK) {
        return {};
    }
    compressed.resize(length);
    return compressed;
}

class KittyPainter final : public Painter {
public:
    explicit KittyPainter(std::uint32_t image_id) : image_id_(image_id) {}

    std::string paint(const EmulatedAdapter& screen, const CellGrid& grid) override {
        // No row is kept free at the bottom: C=1 in kitty_image holds the cursor still, so a
        // picture reaching the last row does not scroll the screen.
        const Placement placement = place_pixels(grid, 0, {});
        if (placement.size.width <= 0) {
            return {};
        }
        const VideoMode& mode = screen.mode();
        const PixelSize screen_size{mode.width, mode.height};
        std::vector<std::uint8_t> rgb;
        if (reduces(screen_size, placement.size)) {
            // Smaller than the screen: reduced by area, so no row or column vanishes.
            std::vector<std::uint8_t> whole(static_cast<std::size_t>(mode.width) * mode.height * 3);
            screen.copy_rgb(whole);
            rgb = resample_rgb(whole, screen_size, placement.size);
        } else {
            // Nearest scaling copies whole pixels, so it can run on one-byte palette indices and
            // look up the colours afterwards; reducing by area mixes colours and needs RGB first.
            const std::vector<std::uint8_t> scaled =
                scale_nearest(screen_indices(screen), screen_size, placement.size);
            rgb.resize(scaled.size() * 3);
            palette_to_rgb(scaled, mode.palette, rgb.data());
        }
        std::string image = kitty_image(rgb, placement.size, placement.x_offset,
                                        placement.y_offset, image_id_);
        // Returns before the delete is built, so a failed encoding leaves the previous picture in
        // place.
        if (image.empty()) {
            return {};
        }
        // The previous picture goes first, so only one placement is ever on the screen.
        return kitty_delete(image_id_) + move_cursor(placement.column, placement.row) + image;
    }

    std::string erase() const override { return kitty_delete(image_id_); }

private:
    std::uint32_t image_id_;
};

}  // namespace

std::unique_ptr<Painter> make_kitty_painter(std::uint32_t image_id) {
    return std::make_unique<KittyPainter>(image_id);
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    // Three bytes become four characters, with '=' for each missing byte: 0x4d 0x61 makes the
    // group 0x4d6100, whose six-bit parts 19, 22 and 4 give "TWE=".
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) |
                                    (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (left > 2 ? std::uint32_t{bytes[i + 2]} : 0);
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += left > 1 ? alphabet[(group >> 6) & 63] : '=';
        text += left > 2 ? alphabet[group & 63] : '=';
    }
    return text;
}

std::string kitty_image(const std::vector<std::uint8_t>& rgb, PixelSize size, int x_offset,
                        int y_offset, std::uint32_t image_id) {
    // The terminal reads the data by the s and v sent with it, so the buffer must hold exactly
    // that many pixels.
    if (size.width <= 0 || size.height <= 0 ||
        rgb.size() != static_cast<std::size_t>(size.width) * size.height * 3) {
        return {};
    }
    const std::vector<std::uint8_t> compressed = deflate_bytes(rgb);
    if (compressed.empty()) {
        return {};
    }
    const std::string payload = base64(compressed);
    // Quiet (q=2): the terminal sends no reply that could be taken for a key.
    std::string sequence;
    for (std::size_t start = 0; start < payload.size(); start += chunk_size) {
        // With >=, a payload of exactly 4096 is a single chunk marked m=0. One of 10000 goes out
        // as 4096, 4096 and 1808 characters, marked 1, 1 and 0; only the first carries the image's
        // keys.
        const bool last = start + chunk_size >= payload.size();
        sequence += "\x1b_G";
        if (start == 0) {
            sequence += "a=T,f=24,o=z,s=" + std::to_string(size.width) +
                        ",v=" + std::to_string(size.height) + ",i=" + std::to_string(image_id) +
                        ",X=" + std::to_string(x_offset) + ",Y=" + std::to_string(y_offset) +
                        ",C=1,q=2,";
        }
        sequence += last ? "m=0;" : "m=1;";
        sequence.append(payload, start, std::min(chunk_size, payload.size() - start));
        sequence += "\x1b\\";
    }
    return sequence;
}

std::string kitty_delete(std::uint32_t image_id) {
    return "\x1b_Ga=d,d=I,i=" + std::to_string(image_id) + ",q=2\x1b\\";
}

}  // namespace triplane::platform::terminal
