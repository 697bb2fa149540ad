#pragma once
// Which key presses end a key wait: a PC's keyboard service delivered a key for every key that
// makes a character or is a key of its own (Esc, Enter, arrows, function keys), never for a
// bare Shift, Ctrl, Alt or lock key, and a held key's repeats are not new presses.

#include <SDL.h>

namespace triplane::platform {

bool ends_key_wait(const SDL_KeyboardEvent& key);

}  // namespace triplane::platform
