#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/keys.hpp"

namespace vantorel {

// What one press of a key in the window means on the PC keyboard.
struct WindowKeyAction {
    enum class Kind : std::uint8_t { NOTHING, KEY, TOGGLE_FULL_SCREEN };
    Kind kind = Kind::NOTHING;
    KeyPress key{};
    // The text SDL may send after this press belongs to the press and is no
    // character of its own: Alt+A is the extended key 30, not an "a".
    bool swallowsText = false;

    friend bool operator==(const WindowKeyAction&, const WindowKeyAction&) = default;
};

// Maps an SDL key-down event onto the PC keyboard. Characters typed plainly
// or with Shift come as text input instead, so they give NOTHING here.
//
// - Modifiers are those of the event. Alt is the left Alt key: the right one
//   is AltGr on many layouts and types characters. Alt+Enter (either Alt)
//   toggles full screen, its key repeat ignored.
// - The keypad's cursor keys act as the grey ones while it is not typing
//   digits: NumLock off, or NumLock on with Shift held, as on the PC.
// - Letters go by the character on the key, digits of the top row by the
//   key's place (Alt+1..Alt+= are the top-row keys on every layout).
// - Ctrl+Pause and Ctrl+ScrollLock are Ctrl-Break.
WindowKeyAction keyDownAction(const SDL_KeyboardEvent& event);

// The characters of a text-input event in code page 437, one per Unicode
// character; nullopt for one the PC character set does not have.
std::vector<std::optional<std::uint8_t>> textInputCharacters(std::string_view utf8);

}  // namespace vantorel
