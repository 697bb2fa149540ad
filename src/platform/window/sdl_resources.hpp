#pragma once
// Owning handles for the SDL objects the window output uses, each released exactly once.

#include <SDL.h>

#include <memory>

#include "platform/unique_handle.hpp"

namespace triplane::platform::sdl {

using UniqueWindow = UniqueHandle<SDL_Window, SDL_DestroyWindow>;
using UniqueRenderer = UniqueHandle<SDL_Renderer, SDL_DestroyRenderer>;
using UniqueTexture = UniqueHandle<SDL_Texture, SDL_DestroyTexture>;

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
