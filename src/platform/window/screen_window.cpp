#include "platform/window/screen_window.hpp"

#include <cstddef>

#include "platform/resampling.hpp"
#include "platform/window/wait_keys.hpp"

namespace triplane::platform {

namespace {

constexpr int fallback_refresh_rate = 60;
constexpr int bytes_per_pixel = 3;

}  // namespace

bool ScreenWindow::show_mode(PixelSize size) {
    const bool opened_here = !window_;
    if (opened_here && !open_window()) {
        close();
        return false;
    }
    sdl::UniqueTexture texture = make_screen_texture(size);
    if (!texture) {
        if (opened_here) {
            close();
        }
        return false;
    }
    texture_ = std::move(texture);
    texture_size_ = size;
    texture_filled_ = false;
    reduced_texture_.reset();
    pixels_.clear();
    copied_generation_.reset();
    texture_outdated_ = false;
    if (opened_here) {
        // Nothing is presented until the first rows come or the key wait begins, but the
        // pacing starts now: a picture that arrives within one refresh is presented once, whole.
        last_present_ = Clock::now();
    } else {
        present();  // a mode set blanks the screen shown at once
    }
    return true;
}

void ScreenWindow::present_screen(const EmulatedAdapter& screen) {
    if (!renderer_ || !texture_) {
        return;
    }
    if (copy_screen(screen)) {
        texture_outdated_ = true;
        reduced_outdated_ = true;
    }
    upload_pixels();
    present();
}

void ScreenWindow::repaint() {
    if (renderer_ && texture_) {
        upload_pixels();
        present();
    }
}

ScreenWindow::EventOutcome ScreenWindow::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
            return ends_key_wait(event.key) ? EventOutcome::key_press : EventOutcome::nothing;
        case SDL_QUIT:
            return EventOutcome::key_press;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    // The close button is the key the user meant; the quit SDL sends for the
                    // last window is the same request.
                    SDL_FlushEvent(SDL_QUIT);
                    return EventOutcome::key_press;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                    return EventOutcome::repaint;
                default:
                    return EventOutcome::nothing;
            }
        case SDL_RENDER_DEVICE_RESET:
            rebuild_renderer();
            return EventOutcome::repaint;
        case SDL_RENDER_TARGETS_RESET:
            return EventOutcome::repaint;
        default:
            return EventOutcome::nothing;
    }
}

void ScreenWindow::close() {
    reduced_texture_.reset();
    texture_.reset();
    renderer_.reset();
    window_.reset();
}

bool ScreenWindow::open_window() {
    SDL_Rect usable{};
    PixelSize desktop{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        desktop = {usable.w, usable.h};
    }
    const PixelSize size = initial_window_size(desktop);
    window_.reset(SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   size.width, size.height,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window_) {
        return false;
    }
    // No vsync: a present must never wait for the display, or a burst of rows would wait a
    // refresh for each frame. next_frame_due() does the pacing instead.
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (!renderer_) {
        return false;
    }
    frame_interval_ = refresh_interval();
    return true;
}

std::chrono::microseconds ScreenWindow::refresh_interval() const {
    SDL_DisplayMode display{};
    int rate = fallback_refresh_rate;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_.get()), &display) == 0 &&
        display.refresh_rate > 0) {
        rate = display.refresh_rate;
    }
    return std::chrono::microseconds{1'000'000 / rate};
}

// A texture of the mode's pixels, stretched to the picture area when presented. Its pixels are
// undefined until the first upload; until then the area is left black instead of drawing it.
sdl::UniqueTexture ScreenWindow::make_screen_texture(PixelSize size) const {
    sdl::UniqueTexture texture{SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB24,
                                                 SDL_TEXTUREACCESS_STREAMING, size.width,
                                                 size.height)};
    if (!texture) {
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
    return texture;
}

// Copies the adapter's screen into our own pixels when it changed since the last copy. The
// adapter stays locked only for the copy; uploading and presenting happen after.
bool ScreenWindow::copy_screen(const EmulatedAdapter& screen) {
    const std::unique_lock<std::mutex> lock = screen.lock_screen();
    if (!screen.in_graphics_mode() || copied_generation_ == screen.generation()) {
        return false;
    }
    const VideoMode& mode = screen.mode();
    if (PixelSize{mode.width, mode.height} != texture_size_) {
        return false;  // the adapter hasn't entered the texture's mode yet
    }
    pixels_.resize(static_cast<std::size_t>(mode.width) * mode.height * bytes_per_pixel);
    screen.copy_rgb(pixels_);
    copied_generation_ = screen.generation();
    return true;
}

void ScreenWindow::upload_pixels() {
    if (!texture_outdated_ || !texture_ ||
        pixels_.size() != static_cast<std::size_t>(texture_size_.width) * texture_size_.height *
                              bytes_per_pixel) {
        return;
    }
    if (SDL_UpdateTexture(texture_.get(), nullptr, pixels_.data(),
                          texture_size_.width * bytes_per_pixel) == 0) {
        texture_outdated_ = false;
        texture_filled_ = true;
    }
}

// The screen reduced by area to `size`, remade when the size changed and reduced again when the
// screen did. Null when no texture can be had or nothing was copied into it yet; then nothing is
// drawn in the area, which stays black as the screen is before a copy.
SDL_Texture* ScreenWindow::reduced_texture(PixelSize size) {
    if (!reduced_texture_ || reduced_size_ != size) {
        reduced_texture_ = make_screen_texture(size);
        reduced_size_ = size;
        reduced_outdated_ = true;
        reduced_filled_ = false;
        if (!reduced_texture_) {
            return nullptr;
        }
    }
    if (reduced_outdated_ && !pixels_.empty()) {
        const std::vector<std::uint8_t> reduced = resample_rgb(pixels_, texture_size_, size);
        if (!reduced.empty() && SDL_UpdateTexture(reduced_texture_.get(), nullptr, reduced.data(),
                                                  size.width * bytes_per_pixel) == 0) {
            reduced_outdated_ = false;
            reduced_filled_ = true;
        }
    }
    return reduced_filled_ ? reduced_texture_.get() : nullptr;
}

void ScreenWindow::present() {
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_.get());
    PixelSize drawable{};
    if (SDL_GetRendererOutputSize(renderer_.get(), &drawable.width, &drawable.height) == 0) {
        const PixelArea area = picture_area(drawable);
        const PixelSize area_size{area.width, area.height};
        // At 1x and above both ways the screen's own texture is stretched with crisp pixels.
        SDL_Texture* shown = reduces(texture_size_, area_size) ? reduced_texture(area_size)
                             : texture_filled_                 ? texture_.get()
                                                               : nullptr;
        const SDL_Rect target{area.x, area.y, area.width, area.height};
        if (shown != nullptr) {
            SDL_RenderCopy(renderer_.get(), shown, nullptr, &target);
        }
    }
    SDL_RenderPresent(renderer_.get());
    last_present_ = Clock::now();
}

// Rebuilds what a lost rendering device took with it, the screen's pixels included; without a
// renderer nothing is drawn until the next mode set, but keys still end the wait.
void ScreenWindow::rebuild_renderer() {
    reduced_texture_.reset();
    texture_.reset();
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (renderer_) {
        texture_ = make_screen_texture(texture_size_);
        texture_filled_ = false;
        texture_outdated_ = true;
    }
}

}  // namespace triplane::platform
