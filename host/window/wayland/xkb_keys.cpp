#include "host/window/wayland/xkb_keys.hpp"

#include <linux/input-event-codes.h>

#include <array>
#include <string_view>

#include "pc/cp437.hpp"

namespace vantorel {

namespace {

// The evdev codes of the keys the PC names.
struct EvdevPlace {
    std::uint32_t code;
    WindowKey::Place place;
    PcKeyName name;
};
constexpr std::array<EvdevPlace, 42> EVDEV_PLACES = {{
    {KEY_F1, WindowKey::Place::NAMED, PcKeyName::F1},
    {KEY_F2, WindowKey::Place::NAMED, PcKeyName::F2},
    {KEY_F3, WindowKey::Place::NAMED, PcKeyName::F3},
    {KEY_F4, WindowKey::Place::NAMED, PcKeyName::F4},
    {KEY_F5, WindowKey::Place::NAMED, PcKeyName::F5},
    {KEY_F6, WindowKey::Place::NAMED, PcKeyName::F6},
    {KEY_F7, WindowKey::Place::NAMED, PcKeyName::F7},
    {KEY_F8, WindowKey::Place::NAMED, PcKeyName::F8},
    {KEY_F9, WindowKey::Place::NAMED, PcKeyName::F9},
    {KEY_F10, WindowKey::Place::NAMED, PcKeyName::F10},
    {KEY_F11, WindowKey::Place::NAMED, PcKeyName::F11},
    {KEY_F12, WindowKey::Place::NAMED, PcKeyName::F12},
    {KEY_HOME, WindowKey::Place::NAMED, PcKeyName::HOME},
    {KEY_UP, WindowKey::Place::NAMED, PcKeyName::UP},
    {KEY_PAGEUP, WindowKey::Place::NAMED, PcKeyName::PAGE_UP},
    {KEY_LEFT, WindowKey::Place::NAMED, PcKeyName::LEFT},
    {KEY_RIGHT, WindowKey::Place::NAMED, PcKeyName::RIGHT},
    {KEY_END, WindowKey::Place::NAMED, PcKeyName::END},
    {KEY_DOWN, WindowKey::Place::NAMED, PcKeyName::DOWN},
    {KEY_PAGEDOWN, WindowKey::Place::NAMED, PcKeyName::PAGE_DOWN},
    {KEY_INSERT, WindowKey::Place::NAMED, PcKeyName::INSERT},
    {KEY_DELETE, WindowKey::Place::NAMED, PcKeyName::DELETE},
    {KEY_KP7, WindowKey::Place::KEYPAD, PcKeyName::HOME},
    {KEY_KP8, WindowKey::Place::KEYPAD, PcKeyName::UP},
    {KEY_KP9, WindowKey::Place::KEYPAD, PcKeyName::PAGE_UP},
    {KEY_KP4, WindowKey::Place::KEYPAD, PcKeyName::LEFT},
    {KEY_KP6, WindowKey::Place::KEYPAD, PcKeyName::RIGHT},
    {KEY_KP1, WindowKey::Place::KEYPAD, PcKeyName::END},
    {KEY_KP2, WindowKey::Place::KEYPAD, PcKeyName::DOWN},
    {KEY_KP3, WindowKey::Place::KEYPAD, PcKeyName::PAGE_DOWN},
    {KEY_KP0, WindowKey::Place::KEYPAD, PcKeyName::INSERT},
    {KEY_KPDOT, WindowKey::Place::KEYPAD, PcKeyName::DELETE},
    {KEY_ESC, WindowKey::Place::NAMED, PcKeyName::ESCAPE},
    {KEY_ENTER, WindowKey::Place::NAMED, PcKeyName::ENTER},
    {KEY_KPENTER, WindowKey::Place::NAMED, PcKeyName::ENTER},
    {KEY_BACKSPACE, WindowKey::Place::NAMED, PcKeyName::BACKSPACE},
    {KEY_TAB, WindowKey::Place::NAMED, PcKeyName::TAB},
    {KEY_SPACE, WindowKey::Place::NAMED, PcKeyName::SPACE},
    {KEY_SYSRQ, WindowKey::Place::NAMED, PcKeyName::PRINT_SCREEN},
    {KEY_PAUSE, WindowKey::Place::PAUSE, PcKeyName::SPACE},
    {KEY_SCROLLLOCK, WindowKey::Place::SCROLL_LOCK, PcKeyName::SPACE},
    {KEY_PRINT, WindowKey::Place::NAMED, PcKeyName::PRINT_SCREEN},
}};

// The character at a typing key's place on a US keyboard, by evdev code.
char usPlaceOf(std::uint32_t code) {
    // The rows of the main block as evdev numbers them.
    constexpr std::string_view TOP_ROW = "1234567890-=";
    constexpr std::string_view UPPER_ROW = "qwertyuiop[]";
    constexpr std::string_view HOME_ROW = "asdfghjkl";
    constexpr std::string_view LOWER_ROW = "zxcvbnm";
    const auto inRow = [code](std::uint32_t first, std::string_view row) -> char {
        return code >= first && code < first + row.size() ? row.at(code - first) : '\0';
    };
    for (const char found : {inRow(KEY_1, TOP_ROW), inRow(KEY_Q, UPPER_ROW), inRow(KEY_A, HOME_ROW),
                             inRow(KEY_Z, LOWER_ROW)}) {
        if (found != '\0') {
            return found;
        }
    }
    return code == KEY_BACKSLASH ? '\\' : '\0';
}

constexpr char32_t RUBOUT = 127;

}  // namespace

WindowKey windowKeyOf(xkb_keymap* keymap, std::uint32_t evdevCode) {
    for (const EvdevPlace& known : EVDEV_PLACES) {
        if (known.code == evdevCode) {
            return WindowKey{known.place, known.name, '\0', '\0'};
        }
    }
    WindowKey key;
    key.usPlace = usPlaceOf(evdevCode);
    const xkb_keysym_t* syms = nullptr;
    const xkb_keycode_t keycode = xkbKeycodeOf(evdevCode);
    const xkb_layout_index_t layout = 0;
    if (keymap != nullptr &&
        xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, 0, &syms) > 0) {
        const char32_t character = xkb_keysym_to_utf32(syms[0]);
        if (character > 0 && character < RUBOUT) {
            key.layoutCharacter = static_cast<char>(character);
        }
    }
    return key;
}

WindowModifiers modifiersOf(xkb_state* state, bool leftAltDown) {
    const auto active = [state](const char* name) {
        return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    WindowModifiers held;
    held.shift = active(XKB_MOD_NAME_SHIFT);
    held.ctrl = active(XKB_MOD_NAME_CTRL);
    held.anyAlt = active(XKB_MOD_NAME_ALT);
    held.leftAlt = held.anyAlt && leftAltDown;
    held.numLock = active(XKB_MOD_NAME_NUM);
    return held;
}

XkbPress xkbPress(xkb_state* state, std::uint32_t evdevCode, bool leftAltDown, bool repeat) {
    WindowKeyDown press;
    press.key = windowKeyOf(xkb_state_get_keymap(state), evdevCode);
    press.modifiers = modifiersOf(state, leftAltDown);
    press.repeat = repeat;
    const WindowKeyAction action = windowKeyAction(press);
    switch (action.kind) {
        case WindowKeyAction::Kind::KEY:
            return {XkbPress::Kind::KEY, action.key};
        case WindowKeyAction::Kind::TOGGLE_FULL_SCREEN:
            return {XkbPress::Kind::TOGGLE_FULL_SCREEN, {}};
        case WindowKeyAction::Kind::NOTHING:
            break;
    }
    if (action.takesCharacter) {
        return {};
    }
    // The character the key types with the modifiers held: none for a
    // modifier key or a dead key, and none of the control characters
    // xkbcommon makes of a letter with Ctrl.
    constexpr char32_t FIRST_PRINTABLE = 0x20;
    const char32_t character = xkb_state_key_get_utf32(state, xkbKeycodeOf(evdevCode));
    if (character < FIRST_PRINTABLE || character == RUBOUT) {
        return {};
    }
    if (const std::optional<std::uint8_t> code = unicodeToCp437(character)) {
        return {XkbPress::Kind::KEY, characterKey(*code)};
    }
    return {XkbPress::Kind::UNTYPABLE, {}};
}

}  // namespace vantorel
