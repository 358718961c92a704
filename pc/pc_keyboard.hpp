#pragma once

#include <cstdint>
#include <optional>

#include "pc/keys.hpp"

namespace vantorel {

// The one modifier the PC keyboard reads with a key: Alt before Ctrl before
// Shift.
enum class PcModifier : std::uint8_t { NONE, SHIFT, CTRL, ALT };

PcModifier pcModifier(bool shift, bool ctrl, bool alt);

// The PC's keys that type no letter, digit or sign of their own. Each host
// knows them by its own names and asks here what the PC gives for them.
enum class PcKeyName : std::uint8_t {
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    HOME,
    UP,
    PAGE_UP,
    LEFT,
    RIGHT,
    END,
    DOWN,
    PAGE_DOWN,
    INSERT,
    DELETE,
    ESCAPE,
    BACKSPACE,
    TAB,
    ENTER,
    SPACE,
    PRINT_SCREEN,
};

// The name of F1..F12 by its number.
PcKeyName functionKeyName(int number);

// What the key gives with the modifier: a character code or an extended
// key's scan code, or nothing at all. Some codes (Ctrl-Up 141, Alt+Home 151)
// are the PC's own but unknown to the console, which drops them.
std::optional<KeyPress> pcKeyPress(PcKeyName key, PcModifier modifier);

// The same for the cursor and editing keys of the keypad while they are not
// typing digits: Alt with the keypad types a character by its code on the
// PC, so it gives no key here.
std::optional<KeyPress> pcKeypadPress(PcKeyName key, PcModifier modifier);

// Ctrl or Alt with a typing key, named by its character on a US keyboard
// (letters in lower case): Ctrl+letter codes 1..26, Alt+letter the letter
// key's scan code, Alt with the top row 120..131, Ctrl-2 the NUL key, and the
// Ctrl codes of 6, -, [, \ and ]. Nothing for another key or modifier.
std::optional<KeyPress> pcChordPress(char usKey, PcModifier modifier);

}  // namespace vantorel
