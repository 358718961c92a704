#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>

#include "host/window/window_keys.hpp"

namespace vantorel {

// A key of a Wayland keyboard read onto the PC keyboard by the windows' one
// rule (host/window/window_keys.hpp). The keymap the keyboard brings says
// what each key is: its keycodes are its own (a virtual keyboard such as
// wtype's numbers its keys from 1 and names them <K1>, <K2>, ...), so a
// named key is known by its keysym, and the place of a typing key by the
// keymap's name for it (<AE01> is the key right of the top row's first,
// whatever its code).

// What a press gives the program.
struct XkbPress {
    enum class Kind : std::uint8_t { NOTHING, KEY, UNTYPABLE, TOGGLE_FULL_SCREEN };
    Kind kind = Kind::NOTHING;
    KeyPress key{};

    friend bool operator==(const XkbPress&, const XkbPress&) = default;
};

// The Alt keys held, by their keysyms. xkbcommon gives both Alts the one
// Alt modifier, and a virtual keyboard may set it with no key at all: that
// Alt is the left one, as is any Alt while a left Alt key is held.
struct AltKeys {
    bool left = false;
    bool right = false;
};

// The key at `keycode` in the layout `state` has it in: its name on the PC
// from its keysym, its place from the keymap's name, its character from its
// first level.
WindowKey windowKeyOf(xkb_state* state, xkb_keycode_t keycode);

// The modifiers `state` holds.
WindowModifiers modifiersOf(xkb_state* state, AltKeys held);

// Whether the key is an Alt key, and which: for AltKeys.
enum class AltSide : std::uint8_t { NONE, LEFT, RIGHT };
AltSide altSideOf(xkb_state* state, xkb_keycode_t keycode);

// A press of `keycode` with `state` as it stands: the PC's key, the
// character it types in code page 437 (UNTYPABLE for one the PC's character
// set lacks), or nothing.
XkbPress xkbPress(xkb_state* state, xkb_keycode_t keycode, AltKeys held, bool repeat);

// wl_keyboard's keys are evdev codes, xkbcommon's key codes less 8.
constexpr xkb_keycode_t xkbKeycodeOf(std::uint32_t evdevCode) {
    return evdevCode + 8;
}

}  // namespace vantorel
