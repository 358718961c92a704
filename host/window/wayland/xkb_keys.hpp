#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>

#include "host/window/window_keys.hpp"

namespace vantorel {

// A key of a Wayland keyboard read onto the PC keyboard by the windows' one
// rule (host/window/window_keys.hpp): the key's place from its evdev code,
// the layout's character and the modifiers from xkbcommon's keymap and
// state.

// What a press gives the program.
struct XkbPress {
    enum class Kind : std::uint8_t { NOTHING, KEY, UNTYPABLE, TOGGLE_FULL_SCREEN };
    Kind kind = Kind::NOTHING;
    KeyPress key{};

    friend bool operator==(const XkbPress&, const XkbPress&) = default;
};

// The key at evdev code `evdevCode`, its layout character read from the
// keymap's first level.
WindowKey windowKeyOf(xkb_keymap* keymap, std::uint32_t evdevCode);

// The modifiers `state` holds; the left Alt is the one only where it is held
// (`leftAltDown`), as xkbcommon gives both Alts the one Alt modifier.
WindowModifiers modifiersOf(xkb_state* state, bool leftAltDown);

// A press of evdev code `evdevCode` with `state` as it stands: the PC's key,
// the character it types in code page 437 (UNTYPABLE for one the PC's
// character set lacks), or nothing.
XkbPress xkbPress(xkb_state* state, std::uint32_t evdevCode, bool leftAltDown, bool repeat);

// evdev codes are xkbcommon's key codes less 8.
constexpr xkb_keycode_t xkbKeycodeOf(std::uint32_t evdevCode) {
    return evdevCode + 8;
}

}  // namespace vantorel
