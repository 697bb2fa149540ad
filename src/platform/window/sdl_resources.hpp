#pragma once
// Owning handles for the SDL objects the window output uses, each released exactly once.

#include <SDL.h>

#include <memory>

namespace triplane::platform::sdl {

struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

using UniqueWindow = std::unique_ptr<SDL_Window, WindowDeleter>;
using UniqueRenderer = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using UniqueTexture = std::unique_ptr<SDL_Texture, TextureDeleter>;

// SDL's video subsystem (and the connection to the display server) for as long as it lives.
class VideoSubsystem {
public:
    // Null when none of `drivers` (SDL's names, comma-separated) can reach a display.
    static std::unique_ptr<VideoSubsystem> open(const char* drivers);

    // Only open() makes one: it holds the key.
    class Started {
        friend class VideoSubsystem;
        Started() = default;
    };
    explicit VideoSubsystem(Started /*started*/) {}
    VideoSubsystem(const VideoSubsystem&) = delete;
    VideoSubsystem& operator=(const VideoSubsystem&) = delete;
    ~VideoSubsystem();
};

}  // namespace triplane::platform::sdl
