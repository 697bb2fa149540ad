#pragma once
// The display adapter as the viewer's PC had it: planar display memory, a text mode active at
// start, and the graphics modes the adapter kind can show. Outputs read the screen from here.
//
// The viewer's thread is the only writer. An output that reads the screen on a thread of its own
// holds lock_screen() while it reads; every change takes the same lock.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "platform/video_modes.hpp"

namespace triplane::platform {

enum class AdapterKind {
    vga,   // modes 6 and 16
    cga,   // mode 6 only
    none,  // no graphics mode at all
};

class EmulatedAdapter {
public:
    explicit EmulatedAdapter(AdapterKind kind) : kind_(kind) {}

    bool can_show(const VideoMode& mode) const;

    // Entering a mode clears display memory, as a mode set does.
    void set_graphics_mode(const VideoMode& mode);
    void set_text_mode();
    bool in_graphics_mode() const { return mode_.has_value(); }
    // Only meaningful in a graphics mode.
    const VideoMode& mode() const { return *mode_; }

    void clear();
    // Returns whether anything was drawn.
    bool put_image(std::int16_t x, std::int16_t y, const std::uint8_t* picture,
                   std::int16_t action);

    // The pixel's index into mode().palette.
    std::uint8_t colour_index(int x, int y) const;
    Rgb8 colour(int x, int y) const { return mode_->palette[colour_index(x, y)]; }
    // Row y of one bit plane: mode().width / 8 bytes, bit 7 of a byte its leftmost pixel.
    std::span<const std::uint8_t> plane_row(int plane, int y) const;
    // Row y as palette indices, two a byte with the left one in the high nibble (a 4-bit PNG
    // row): mode().width / 2 bytes into `out`.
    void copy_nibble_row(int y, std::uint8_t* out) const;
    // Row y as palette indices one a byte: mode().width bytes into `out`.
    void copy_index_row(int y, std::uint8_t* out) const;
    // The whole screen as RGB bytes, row by row, three a pixel, into `rgb`, which holds
    // mode().width * mode().height * 3 bytes.
    void copy_rgb(std::span<std::uint8_t> rgb) const;

    // Counts every change of the screen, so outputs can tell whether to repaint.
    std::uint64_t generation() const { return generation_; }

    // Keeps the screen from changing while held. Readers on the writing thread need not take it.
    [[nodiscard]] std::unique_lock<std::mutex> lock_screen() const {
        return std::unique_lock<std::mutex>{screen_mutex_};
    }

private:
    void clear_planes();
    void set_bits(int plane, int x, int y, const std::uint8_t* bits, int width);
    std::size_t line_bytes() const { return static_cast<std::size_t>(mode_->width) / 8; }
    using RowPlanes = std::array<const std::uint8_t*, max_bit_planes>;
    RowPlanes row_planes(int y) const;

    static constexpr int bytes_per_line = max_screen_width / 8;
    using Plane = std::array<std::uint8_t, bytes_per_line * max_screen_height>;

    AdapterKind kind_;
    std::optional<VideoMode> mode_;
    std::array<Plane, max_bit_planes> planes_{};
    std::uint64_t generation_ = 0;
    mutable std::mutex screen_mutex_;
};

}  // namespace triplane::platform
