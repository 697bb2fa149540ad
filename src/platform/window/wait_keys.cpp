#include "platform/window/wait_keys.hpp"

namespace triplane::platform {

namespace {

bool is_modifier_or_lock(SDL_Scancode scancode) {
    switch (scancode) {
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_MODE:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK:
            return true;
        default:
            return false;
    }
}

// The layout may put a modifier on another physical key (AltGr as ISO_Level3_Shift, Caps Lock
// made a Ctrl), so the key's meaning counts as well as its place.
bool is_modifier_or_lock(SDL_Keycode keycode) {
    switch (keycode) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_MODE:
        case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool ends_key_wait(const SDL_KeyboardEvent& key) {
    return key.type == SDL_KEYDOWN && key.repeat == 0 &&
           !is_modifier_or_lock(key.keysym.scancode) && !is_modifier_or_lock(key.keysym.sym);
}

}  // namespace triplane::platform
