/*
 * Checks which SDL keyboard events `ends_key_wait` accepts as the press that ends a wait. The
 * events are built by hand, so no window is opened. One test varies the key and keeps a first
 * press; the other takes keys that pass there and varies the event type or repeat flag.
 */
#include "platform/window/wait_keys.hpp"

#include <gtest/gtest.h>

namespace triplane::platform {
namespace {

struct KeyCase {
    const char* name;
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    bool ends_wait;
};

SDL_KeyboardEvent key_event(Uint32 type, SDL_Scancode scancode, SDL_Keycode keycode,
                            Uint8 repeat) {
    // Fields not set below, `keysym.mod` among them, stay zero, so even a modifier's own press
    // carries no modifier state.
    SDL_KeyboardEvent event{};
    event.type = type;
    event.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.repeat = repeat;
    event.keysym.scancode = scancode;
    event.keysym.sym = keycode;
    return event;
}

TEST(WaitKeys, KeysOfTheirOwnEndTheWaitModifiersAndLocksDoNot) {
    // The scancode is the physical key, the keycode what the layout makes of it. They part in "alt
    // gr" (right Alt giving `SDLK_MODE`) and "caps lock made ctrl"; a key unknown by both still
    // ends the wait.
    const KeyCase cases[] = {
        {"letter", SDL_SCANCODE_A, SDLK_a, true},
        {"digit", SDL_SCANCODE_1, SDLK_1, true},
        {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, true},
        {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true},
        {"enter", SDL_SCANCODE_RETURN, SDLK_RETURN, true},
        {"arrow", SDL_SCANCODE_UP, SDLK_UP, true},
        {"function key", SDL_SCANCODE_F1, SDLK_F1, true},
        {"unknown key", SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, true},
        {"left shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false},
        {"right shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false},
        {"left ctrl", SDL_SCANCODE_LCTRL, SDLK_LCTRL, false},
        {"right ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, false},
        {"left alt", SDL_SCANCODE_LALT, SDLK_LALT, false},
        {"alt gr", SDL_SCANCODE_RALT, SDLK_MODE, false},
        {"super", SDL_SCANCODE_LGUI, SDLK_LGUI, false},
        {"caps lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, false},
        {"caps lock made ctrl", SDL_SCANCODE_CAPSLOCK, SDLK_LCTRL, false},
        {"num lock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, false},
        {"scroll lock", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, false},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(ends_key_wait(key_event(SDL_KEYDOWN, c.scancode, c.keycode, 0)), c.ends_wait)
            << c.name;
    }
}

TEST(WaitKeys, RepeatsAndReleasesAreNoNewPress) {
    // The "letter" row passes with repeat 0, so only the repeat flag can turn this one down.
    EXPECT_FALSE(ends_key_wait(key_event(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 1)));
    EXPECT_FALSE(ends_key_wait(key_event(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a, 0)));
    EXPECT_FALSE(ends_key_wait(key_event(SDL_KEYUP, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0)));
}

}  // namespace
}  // namespace triplane::platform
