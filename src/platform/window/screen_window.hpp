#pragma once
// The desktop window that shows the emulated screen: an SDL window and renderer, and a texture of
// the mode's pixels stretched into the window's 4:3 picture area. Where the area has fewer pixels
// than the screen along either axis, a texture of the area's own size holding the screen reduced
// by area is drawn 1:1 instead, so no row or column of the screen vanishes. Not thread-safe:
// every call comes from the thread that started SDL's video.

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/emulated_adapter.hpp"
#include "platform/window/sdl_resources.hpp"
#include "platform/window/window_layout.hpp"

namespace triplane::platform {

class ScreenWindow {
public:
    using Clock = std::chrono::steady_clock;

    enum class EventOutcome {
        nothing,
        key_press,  // a key (or the close button) that ends a key wait
        repaint,    // the window's contents were lost or its size changed
    };

    // `title` (UTF-8) is the window's title once it opens.
    explicit ScreenWindow(std::string title) : title_(std::move(title)) {}

    bool is_open() const { return window_ != nullptr; }

    // Opens the window if it isn't open, then makes the screen a black one of `size` pixels, as
    // a mode set does: at once in a window already open, with the first present in a new one.
    // False when it can't: a window opened here is closed again, one already open keeps what it
    // showed.
    bool show_mode(PixelSize size);

    // Takes the adapter's screen when it changed and is in the mode shown, then presents.
    void present_screen(const EmulatedAdapter& screen);

    // Presents again what the last present showed.
    void repaint();

    EventOutcome handle(const SDL_Event& event);

    // When the next present may come, so presents keep to one per display refresh.
    Clock::time_point next_frame_due() const { return last_present_ + frame_interval_; }

    void close();

private:
    bool open_window();
    std::chrono::microseconds refresh_interval() const;
    sdl::UniqueTexture make_screen_texture(PixelSize size) const;
    bool copy_screen(const EmulatedAdapter& screen);
    void upload_pixels();
    SDL_Texture* reduced_texture(PixelSize size);
    void present();
    void rebuild_renderer();

    std::string title_;
    sdl::UniqueWindow window_;
    sdl::UniqueRenderer renderer_;
    sdl::UniqueTexture texture_;
    PixelSize texture_size_;
    // The screen as last copied from the adapter, three RGB bytes a pixel.
    std::vector<std::uint8_t> pixels_;
    std::optional<std::uint64_t> copied_generation_;
    bool texture_outdated_ = false;
    bool texture_filled_ = false;  // texture_ holds an upload; before one it is not drawn
    // The screen reduced to the picture area, while the area is smaller than the screen.
    sdl::UniqueTexture reduced_texture_;
    PixelSize reduced_size_;
    bool reduced_outdated_ = false;
    bool reduced_filled_ = false;
    std::chrono::microseconds frame_interval_{};
    Clock::time_point last_present_{};
};

}  // namespace triplane::platform
