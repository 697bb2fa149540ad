/*
 * Keeps a screen as separate bit planes: put_image merges pictures into them, and the const
 * readers turn them back into colour indices, nibbles or RGB. The functions that change the screen
 * hold screen_mutex_ throughout, and each change to the planes raises generation_. The readers
 * take no lock and use mode_ unchecked, so they need a mode set and a screen that does not change
 * meanwhile.
 */
#include "platform/emulated_adapter.hpp"

#include <cstring>

#include "display/graphics_service.hpp"
#include "platform/planar_rows.hpp"

namespace triplane::platform {

bool EmulatedAdapter::can_show(const VideoMode& mode) const {
    switch (kind_) {
        case AdapterKind::vga:
            return true;
        case AdapterKind::cga:
            // Only the mode number is compared; the other fields play no part.
            return mode.number == monochrome_mode.number;
        case AdapterKind::none:
            return false;
    }
    return false;
}

void EmulatedAdapter::set_graphics_mode(const VideoMode& mode) {
    // Mode and planes change under one lock, so put_image cannot draw between the two steps.
    const std::lock_guard<std::mutex> lock{screen_mutex_};
    mode_ = mode;
    clear_planes();
}

void EmulatedAdapter::set_text_mode() {
    const std::lock_guard<std::mutex> lock{screen_mutex_};
    // Only the mode goes: the planes keep their bits, and put_image returns false until a graphics
    // mode is set.
    mode_.reset();
}

void EmulatedAdapter::clear() {
    const std::lock_guard<std::mutex> lock{screen_mutex_};
    clear_planes();
}

// Takes no lock itself: its callers already hold screen_mutex_, and a std::mutex must not be
// locked twice by one thread.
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
    // A picture is drawn whole or refused, never clipped. The sums are made in int, so a 16-bit
    // position plus a 16-bit size cannot wrap.
    const bool on_screen = x >= 0 && y >= 0 && x + width <= mode_->width &&
                           y + height <= mode_->height;
    // A zero width must not reach set_bits, whose last column would then lie before its first.
    if (!on_screen || width == 0 || height == 0) {
        return false;
    }
    // Each picture row holds one plane row per bit plane of the mode, in plane order.
    const int plane_row_bytes = (width + 7) / 8;
    // Skips the width and height words.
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

// The picture row's first `width` bits go to the screen line from column x on. Whole bytes
// where the two line up; otherwise each screen byte takes the end of one picture byte and the
// start of the next, shifted. Only the first and last screen bytes can be partly covered.
void EmulatedAdapter::set_bits(int plane, int x, int y, const std::uint8_t* bits, int width) {
    // Example: x = 3 and width = 10 cover columns 3 to 12, so first = 0, last = 1 and shift = 3.
    // The masks are 0x1F and 0xF8, five pixels in each byte.
    std::uint8_t* line = planes_[plane].data() + y * bytes_per_line;
    const int first = x / 8;
    const int last = (x + width - 1) / 8;
    const int shift = x % 8;
    const int picture_bytes = (width + 7) / 8;
    // The eight picture bits that land on screen byte first + n.
    const auto landing = [&](int n) -> std::uint8_t {
        if (shift == 0) {
            return bits[n];
        }
        const unsigned high = n > 0 ? bits[n - 1] : 0U;
        // The shift can spread a picture over one more screen byte than it has itself: 8 pixels at
        // x = 7 touch two bytes, and bits[1] would lie past the plane row.
        const unsigned low = n < picture_bytes ? bits[n] : 0U;
        return static_cast<std::uint8_t>((high << (8 - shift)) | (low >> shift));
    };
    const auto store = [&](int column_byte, std::uint8_t value, unsigned mask) {
        // Bits outside the mask keep what the screen already showed there.
        line[column_byte] = static_cast<std::uint8_t>((line[column_byte] & ~mask) | (value & mask));
    };
    const unsigned first_mask = 0xffU >> shift;
    const unsigned last_mask = (0xffU << (7 - (x + width - 1) % 8)) & 0xffU;
    // Both edges fall in one byte, so both masks apply at once: x = 2 and width = 3 give 0x3F &
    // 0xF8 = 0x38, columns 2 to 4.
    if (first == last) {
        store(first, landing(0), first_mask & last_mask);
        return;
    }
    store(first, landing(0), first_mask);
    if (shift == 0) {
        // Here last is greater than first, so the length is at least 0.
        std::memcpy(line + first + 1, bits + 1, static_cast<std::size_t>(last - first - 1));
    } else {
        for (int column_byte = first + 1; column_byte < last; ++column_byte) {
            line[column_byte] = landing(column_byte - first);
        }
    }
    store(last, landing(last - first), last_mask);
}

std::uint8_t EmulatedAdapter::colour_index(int x, int y) const {
    const int offset = y * bytes_per_line + x / 8;
    // The leftmost pixel is bit 7: x = 10 is bit 5 of byte 1. Plane k supplies bit k of the index,
    // so a pixel set in planes 0 and 2 has index 5.
    const int shift = 7 - x % 8;
    int index = 0;
    for (int plane = 0; plane < mode_->bit_planes; ++plane) {
        index |= ((planes_[plane][offset] >> shift) & 1) << plane;
    }
    return static_cast<std::uint8_t>(index);
}

// Returns a view into planes_, not a copy, so later drawing shows through it.
std::span<const std::uint8_t> EmulatedAdapter::plane_row(int plane, int y) const {
    return std::span{planes_[static_cast<std::size_t>(plane)]}.subspan(
        static_cast<std::size_t>(y) * bytes_per_line, line_bytes());
}

EmulatedAdapter::RowPlanes EmulatedAdapter::row_planes(int y) const {
    // Entries beyond the mode's bit planes stay null, which is why the callers pass on only the
    // first bit_planes of them.
    RowPlanes row{};
    for (int plane = 0; plane < mode_->bit_planes; ++plane) {
        row[static_cast<std::size_t>(plane)] = plane_row(plane, y).data();
    }
    return row;
}

void EmulatedAdapter::copy_nibble_row(int y, std::uint8_t* out) const {
    const RowPlanes row = row_planes(y);
    planes_to_nibbles(std::span{row}.first(static_cast<std::size_t>(mode_->bit_planes)),
                      line_bytes(), out);
}

void EmulatedAdapter::copy_index_row(int y, std::uint8_t* out) const {
    const RowPlanes row = row_planes(y);
    planes_to_indices(std::span{row}.first(static_cast<std::size_t>(mode_->bit_planes)),
                      line_bytes(), out);
}

// Each nibble byte stands for two pixels and becomes six RGB bytes: a width of 640 gives 320 pairs
// and 1920 bytes a row. Rows follow each other without padding, and rgb must hold height times
// that, since subspan does not check its range.
void EmulatedAdapter::copy_rgb(std::span<std::uint8_t> rgb) const {
    const PixelPairColours colours{mode_->palette};
    std::array<std::uint8_t, max_screen_width / 2> nibbles{};
    const std::size_t pairs = static_cast<std::size_t>(mode_->width) / 2;
    const std::size_t row_bytes = pairs * 6;
    for (int y = 0; y < mode_->height; ++y) {
        copy_nibble_row(y, nibbles.data());
        colours.to_rgb(nibbles.data(), pairs,
                       rgb.subspan(static_cast<std::size_t>(y) * row_bytes, row_bytes).data());
    }
}

}  // namespace triplane::platform
