#include "platform/window/sdl_resources.hpp"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

#include "display/exit_codes.hpp"

namespace triplane::platform::sdl {

namespace {

// Settings that must be in place before SDL starts its video subsystem.
void prepare_hints(const char* drivers) {
    // The process ends by SIGINT, SIGTERM and SIGHUP as any other program would; SDL's own
    // handlers would turn them into a quit event we'd only see at the next key wait.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A desktop window only: never take over the console's display through KMS/DRM.
    // A driver the user names in SDL_VIDEODRIVER still wins.
    const char* chosen_driver = SDL_getenv("SDL_VIDEODRIVER");
    if (chosen_driver == nullptr || *chosen_driver == '\0') {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers, SDL_HINT_OVERRIDE);
    }
    // Viewing a picture is no reason to keep the screen saver away or the compositor off.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Scaled pixels stay crisp squares of one colour, never blended with their neighbours.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
}

// Xlib's default handler for a lost connection prints to stderr and exits with 1. A display that
// goes away (the server ends, the window's client is killed) ends the run as a failure, silently,
// without the exit-time clean-up that would talk to the dead connection again.
int end_run_on_lost_display(Display* /*display*/) { std::_Exit(exit_failure); }

}  // namespace

std::unique_ptr<VideoSubsystem> VideoSubsystem::open(const char* drivers) {
    prepare_hints(drivers);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return nullptr;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
        XSetIOErrorHandler(end_run_on_lost_display);
    }
    return std::make_unique<VideoSubsystem>(Started{});
}

VideoSubsystem::~VideoSubsystem() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(0) == 0) {
        SDL_Quit();
    }
}

}  // namespace triplane::platform::sdl
