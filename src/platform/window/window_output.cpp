#include "platform/window/window_output.hpp"

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/window/library_allocations.hpp"
#include "platform/window/sdl_resources.hpp"
#include "platform/window/wait_keys.hpp"
#include "platform/window/window_layout.hpp"

namespace triplane::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char window_title[] = "triplane";
constexpr int fallback_refresh_rate = 60;

bool is_set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// The display servers the environment names, X11 first as SDL prefers it. Null when it names
// none. A server not named isn't tried: its client library would complain on stderr.
const char* named_display_drivers() {
    const bool x11 = is_set("DISPLAY");
    const bool wayland = is_set("WAYLAND_DISPLAY");
    if (x11 && wayland) {
        return "x11,wayland";
    }
    if (x11) {
        return "x11";
    }
    return wayland ? "wayland" : nullptr;
}

// One window showing the emulated screen, from the first mode set until the start mode returns.
// Drawing presents at most once a display refresh; the key wait shows the whole screen and keeps
// the window painted until a key (or the close button) ends it.
class WindowOutput final : public Output {
public:
    WindowOutput(const EmulatedAdapter& screen, const char* drivers,
                 std::unique_ptr<sdl::VideoSubsystem> video)
        : screen_(screen), drivers_(drivers), video_(std::move(video)) {}

    bool enter_mode(const VideoMode& mode) override {
        if (!video_) {
            video_ = sdl::VideoSubsystem::open(drivers_);
            if (!video_) {
                return false;
            }
        }
        const bool opened_here = !window_;
        if (opened_here && !open_window()) {
            close_window();
            return false;
        }
        sdl::UniqueTexture texture = make_screen_texture({mode.width, mode.height});
        if (!texture) {
            if (opened_here) {
                close_window();
            }
            return false;
        }
        texture_ = std::move(texture);
        texture_size_ = {mode.width, mode.height};
        uploaded_generation_.reset();
        present();  // a mode set blanks the screen at once
        return true;
    }

    void screen_changed() override {
        if (window_ && Clock::now() - last_present_ >= frame_interval_) {
            present();
            // Sends the frame to the display server now, as drawing may stop here for a while
            // (a slow source), and keeps the desktop's events flowing; keys stay queued for
            // the wait.
            SDL_PumpEvents();
        }
    }

    void wait_key() override {
        if (!window_) {
            return;
        }
        present();
        SDL_Event event;
        while (SDL_WaitEvent(&event) != 0) {
            if (ends_wait(event)) {
                return;
            }
        }
        // The event queue is broken; waiting on would hang for good, so the wait ends here.
    }

    void leave_mode() override { close_window(); }

private:
    bool open_window() {
        SDL_Rect usable{};
        PixelSize desktop{};
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            desktop = {usable.w, usable.h};
        }
        const PixelSize size = initial_window_size(desktop);
        const sdl::LibrarySetUpAllocations set_up;
        window_.reset(SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, size.width, size.height,
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
        if (!window_) {
            return false;
        }
        // No vsync: a present must never wait for the display, or drawing row by row would
        // take a refresh per row. The frame interval below does the pacing instead.
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
        if (!renderer_) {
            return false;
        }
        frame_interval_ = refresh_interval();
        return true;
    }

    std::chrono::microseconds refresh_interval() const {
        SDL_DisplayMode display{};
        int rate = fallback_refresh_rate;
        if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_.get()), &display) == 0 &&
            display.refresh_rate > 0) {
            rate = display.refresh_rate;
        }
        return std::chrono::microseconds{1'000'000 / rate};
    }

    // A black texture of the mode's pixels, stretched to the picture area when presented.
    sdl::UniqueTexture make_screen_texture(PixelSize size) const {
        sdl::UniqueTexture texture{SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                                     SDL_TEXTUREACCESS_STREAMING, size.width,
                                                     size.height)};
        if (!texture) {
            return nullptr;
        }
        SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture.get(), nullptr, &pixels, &pitch) != 0) {
            return nullptr;
        }
        std::memset(pixels, 0, static_cast<std::size_t>(pitch) * size.height);
        SDL_UnlockTexture(texture.get());
        return texture;
    }

    // Copies the adapter's screen into the texture when it changed since the last copy.
    void upload_screen() {
        if (!screen_.in_graphics_mode() || uploaded_generation_ == screen_.generation()) {
            return;
        }
        const VideoMode& mode = screen_.mode();
        if (PixelSize{mode.width, mode.height} != texture_size_) {
            return;  // the adapter hasn't entered the texture's mode yet
        }
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) != 0) {
            return;
        }
        auto* rows = static_cast<std::uint8_t*>(pixels);
        for (int y = 0; y < mode.height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(rows + static_cast<std::ptrdiff_t>(y) * pitch);
            for (int x = 0; x < mode.width; ++x) {
                const Rgb8 colour = screen_.colour(x, y);
                row[x] = std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 |
                         colour.blue;
            }
        }
        SDL_UnlockTexture(texture_.get());
        uploaded_generation_ = screen_.generation();
    }

    void present() {
        const sdl::LibrarySetUpAllocations set_up;
        upload_screen();
        SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, SDL_ALPHA_OPAQUE);
        SDL_RenderClear(renderer_.get());
        PixelSize drawable{};
        if (SDL_GetRendererOutputSize(renderer_.get(), &drawable.width, &drawable.height) == 0) {
            const PixelArea area = picture_area(drawable);
            const SDL_Rect target{area.x, area.y, area.width, area.height};
            SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
        }
        SDL_RenderPresent(renderer_.get());
        last_present_ = Clock::now();
    }

    // Rebuilds what a lost rendering device took with it; without a renderer nothing is drawn
    // until the next mode set, but keys still end the wait.
    void rebuild_renderer() {
        texture_.reset();
        {
            const sdl::LibrarySetUpAllocations set_up;
            renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
        }
        if (renderer_) {
            texture_ = make_screen_texture(texture_size_);
            uploaded_generation_.reset();
        }
    }

    // Handles one event of the key wait; true when it ends the wait.
    bool ends_wait(const SDL_Event& event) {
        switch (event.type) {
            case SDL_KEYDOWN:
                return ends_key_wait(event.key);
            case SDL_QUIT:
                return true;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        // The close button is the key the user meant; the quit SDL sends
                        // for the last window is the same request.
                        SDL_FlushEvent(SDL_QUIT);
                        return true;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                        repaint();
                        return false;
                    default:
                        return false;
                }
            case SDL_RENDER_DEVICE_RESET:
                rebuild_renderer();
                repaint();
                return false;
            case SDL_RENDER_TARGETS_RESET:
                repaint();
                return false;
            default:
                return false;
        }
    }

    void repaint() {
        if (renderer_ && texture_) {
            present();
        }
    }

    void close_window() {
        texture_.reset();
        renderer_.reset();
        window_.reset();
        video_.reset();  // disconnects from the display server
    }

    const EmulatedAdapter& screen_;
    const char* drivers_;
    std::unique_ptr<sdl::VideoSubsystem> video_;
    sdl::UniqueWindow window_;
    sdl::UniqueRenderer renderer_;
    sdl::UniqueTexture texture_;
    PixelSize texture_size_;
    std::optional<std::uint64_t> uploaded_generation_;
    std::chrono::microseconds frame_interval_{1'000'000 / fallback_refresh_rate};
    Clock::time_point last_present_{};
};

}  // namespace

std::unique_ptr<Output> make_window_output(const EmulatedAdapter& screen) {
    // Without a display named no desktop can be reached; don't start SDL just to learn that.
    const char* drivers = named_display_drivers();
    if (drivers == nullptr) {
        return nullptr;
    }
    std::unique_ptr<sdl::VideoSubsystem> video = sdl::VideoSubsystem::open(drivers);
    if (!video) {
        return nullptr;
    }
    return std::make_unique<WindowOutput>(screen, drivers, std::move(video));
}

}  // namespace triplane::platform
