// yard-sdl FILE WIDTH HEIGHT: opens a WIDTH x HEIGHT window with SDL2, uploads the colour
// display's screen of the picture as a texture, presents it once, scaled to the window, and ends.
// The minimal program the viewer's first window frame is measured against.

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "screen.hpp"

int main(int argc, char** argv) {
    const auto request = yardstick::parse_sized_request(argc, argv, "yard-sdl FILE WIDTH HEIGHT (at least 1 x 1)");
    if (!request) {
        return 2;
    }
    const int width = request->a;
    const int height = request->b;
    static yardstick::Screen screen;
    if (!yardstick::load_screen(request->file, screen)) {
        return 1;
    }
    std::vector<std::uint8_t> rgb(yardstick::screen_width * yardstick::screen_height * 3);
    yardstick::screen_to_rgb(screen, rgb.data());

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "yard-sdl: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("yard-sdl", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, width, height, 0);
    SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture =
        renderer != nullptr
            ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STATIC,
                                yardstick::screen_width, yardstick::screen_height)
            : nullptr;
    if (texture == nullptr) {
        std::fprintf(stderr, "yard-sdl: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_UpdateTexture(texture, nullptr, rgb.data(), yardstick::screen_width * 3);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);

    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
