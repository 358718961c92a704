#pragma once

#include <cstdint>

#include "pc/keys.hpp"
#include "pc/pc_keyboard.hpp"

namespace vantorel {

// A key of a window's keyboard, by its place: every window's library names
// its keys its own way, and each says here which key of the PC's it is, so
// that one rule reads them all.
struct WindowKey {
    enum class Place : std::uint8_t {
        // A key that types: a letter, a digit, a sign, or a key the PC has
        // no name for.
        TYPING,
        // A key the PC names, grey or in the main block (F1..F12, the cursor
        // and editing keys, Esc, Enter, Backspace, Tab, Space, PrtSc).
        NAMED,
        // A cursor or editing key of the keypad, which types a digit or the
        // point while NumLock is on.
        KEYPAD,
        PAUSE,
        SCROLL_LOCK,
    };
    Place place = Place::TYPING;
    PcKeyName name = PcKeyName::SPACE;  // NAMED and KEYPAD
    // TYPING: the character at the key's place on a US keyboard (letters in
    // lower case, the top row, and - = [ \ ]); '\0' elsewhere.
    char usPlace = '\0';
    // The character the layout puts on the key unshifted, when it is ASCII;
    // '\0' otherwise.
    char layoutCharacter = '\0';
};

// The modifiers held with a key. Alt is the left Alt key: the right one is
// AltGr on many layouts and types characters; either Alt with Enter toggles
// full screen.
struct WindowModifiers {
    bool shift = false;
    bool ctrl = false;
    bool leftAlt = false;
    bool anyAlt = false;
    bool numLock = false;
};

struct WindowKeyDown {
    WindowKey key;
    WindowModifiers modifiers;
    // A press the keyboard's repeat made, not the hand.
    bool repeat = false;
};

// What one press of a key in the window means on the PC keyboard.
struct WindowKeyAction {
    enum class Kind : std::uint8_t { NOTHING, KEY, TOGGLE_FULL_SCREEN };
    Kind kind = Kind::NOTHING;
    KeyPress key{};
    // The character the press types belongs to the press and is no key of
    // its own: Alt+A is the extended key 30, not an "a". A press that gives
    // NOTHING and does not take its character types that character.
    bool takesCharacter = false;

    friend bool operator==(const WindowKeyAction&, const WindowKeyAction&) = default;
};

// The rule every window reads its keys by, onto the PC keyboard's one table
// (pc/pc_keyboard):
// - Alt+Enter (either Alt) toggles full screen, its repeat ignored.
// - Ctrl+Pause and Ctrl+ScrollLock are Ctrl-Break.
// - Ctrl with the left Alt is AltGr on some layouts: the character typed.
// - The keypad's cursor keys act as the grey ones while it is not typing
//   digits: NumLock off, or NumLock on with Shift held, as on the PC.
// - With Ctrl or Alt, letters go by the character on the key, digits of the
//   top row by the key's place (Alt+1..Alt+= are the top-row keys on every
//   layout).
// - A modified key the PC has no code for is no key.
// - Anything else plain or with Shift types its character.
WindowKeyAction windowKeyAction(const WindowKeyDown& press);

}  // namespace vantorel
