#include "platform/emulated_adapter.hpp"

#include "display/graphics_service.hpp"

namespace triplane::platform {

bool EmulatedAdapter::can_show(const VideoMode& mode) const {
    switch (kind_) {
        case AdapterKind::vga:
            return true;
        case AdapterKind::cga:
            return mode.number == monochrome_mode.number;
        case AdapterKind::none:
            return false;
    }
    return false;
}

void EmulatedAdapter::set_graphics_mode(const VideoMode& mode) {
    const std::lock_guard<std::mutex> lock{screen_mutex_};
    mode_ = mode;
    clear_planes();
}

void EmulatedAdapter::set_text_mode() {
    const std::lock_guard<std::mutex> lock{screen_mutex_};
    mode_.reset();
}

void EmulatedAdapter::clear() {
    const std::lock_guard<std::mutex> lock{screen_mutex_};
    clear_planes();
}

void EmulatedAdapter::clear_planes() {
    for (Plane& plane : planes_) {
        plane.fill(0);
    }
    ++generation_;
}

bool EmulatedAdapter::put_image(std::int16_t x, std::int16_t y, const std::uint8_t* picture,
                                std::int16_t action) {
    const std::lock_guard<std::mutex> lock{screen_mutex_};
    if (!mode_ || action != put_image_replace) {
        return false;
    }
    const int width = picture[0] | (picture[1] << 8);
    const int height = picture[2] | (picture[3] << 8);
    const bool on_screen = x >= 0 && y >= 0 && x + width <= mode_->width &&
                           y + height <= mode_->height;
    if (!on_screen || width == 0 || height == 0) {
        return false;
    }
    // Each picture row holds one plane row per bit plane of the mode, in plane order.
    const int plane_row_bytes = (width + 7) / 8;
    const std::uint8_t* plane_row = picture + 4;
    for (int row = 0; row < height; ++row) {
        for (int plane = 0; plane < mode_->bit_planes; ++plane) {
            set_bits(plane, x, y + row, plane_row, width);
            plane_row += plane_row_bytes;
        }
    }
    ++generation_;
    return true;
}

void EmulatedAdapter::set_bits(int plane, int x, int y, const std::uint8_t* bits, int width) {
    std::uint8_t* line = planes_[plane].data() + y * bytes_per_line;
    for (int i = 0; i < width; ++i) {
        const bool set = (bits[i / 8] >> (7 - i % 8)) & 1;
        const int column = x + i;
        const auto mask = static_cast<std::uint8_t>(0x80 >> (column % 8));
        if (set) {
            line[column / 8] |= mask;
        } else {
            line[column / 8] &= static_cast<std::uint8_t>(~mask);
        }
    }
}

std::uint8_t EmulatedAdapter::colour_index(int x, int y) const {
    const int offset = y * bytes_per_line + x / 8;
    const int shift = 7 - x % 8;
    int index = 0;
    for (int plane = 0; plane < mode_->bit_planes; ++plane) {
        index |= ((planes_[plane][offset] >> shift) & 1) << plane;
    }
    return static_cast<std::uint8_t>(index);
}

void EmulatedAdapter::copy_rgb(std::span<std::uint8_t> rgb) const {
    std::array<std::uint8_t, max_screen_width> indices{};
    const auto row_indices = std::span{indices}.first(static_cast<std::size_t>(mode_->width));
    const std::size_t row_bytes = row_indices.size() * 3;
    for (int y = 0; y < mode_->height; ++y) {
        for (int x = 0; x < mode_->width; ++x) {
            row_indices[static_cast<std::size_t>(x)] = colour_index(x, y);
        }
        const std::size_t row_start = static_cast<std::size_t>(y) * row_bytes;
        palette_to_rgb(row_indices, mode_->palette, rgb.subspan(row_start, row_bytes).data());
    }
}

}  // namespace triplane::platform
