/*
 * Decodes one key press: a keycode and the xkb state go in, an XkbPress comes out. The key is
 * first identified by its first-level keysym, through the table of named keys or else by its place
 * on a US keyboard and its character in the layout. With the modifiers added, windowKeyAction
 * decides whether it is a PC key or the full-screen toggle. Only a press it leaves open is read as
 * typed text and turned into code page 437. Nothing is kept between calls, and the state passed in
 * must not be null.
 */
#include "host/window/wayland/xkb_keys.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "pc/cp437.hpp"

namespace vantorel {

namespace {

// The keysyms of the keys the PC names. The keypad's cursor keys are those
// whose first level moves the cursor (KP_Home, with KP_7 a level up): a
// key that only types a digit is a typing key.
struct KeysymPlace {
    xkb_keysym_t keysym;
    WindowKey::Place place;
    PcKeyName name;
};
// The count must match the rows. One too many leaves an entry of zeros, whose keysym 0 is
// XKB_KEY_NoSymbol, and keys without a symbol would then match it. Keys that share a place and
// name, such as Return and KP_Enter, cannot be told apart afterwards.
constexpr std::array<KeysymPlace, 45> KEYSYM_PLACES = {{
    {XKB_KEY_F1, WindowKey::Place::NAMED, PcKeyName::F1},
    {XKB_KEY_F2, WindowKey::Place::NAMED, PcKeyName::F2},
    {XKB_KEY_F3, WindowKey::Place::NAMED, PcKeyName::F3},
    {XKB_KEY_F4, WindowKey::Place::NAMED, PcKeyName::F4},
    {XKB_KEY_F5, WindowKey::Place::NAMED, PcKeyName::F5},
    {XKB_KEY_F6, WindowKey::Place::NAMED, PcKeyName::F6},
    {XKB_KEY_F7, WindowKey::Place::NAMED, PcKeyName::F7},
    {XKB_KEY_F8, WindowKey::Place::NAMED, PcKeyName::F8},
    {XKB_KEY_F9, WindowKey::Place::NAMED, PcKeyName::F9},
    {XKB_KEY_F10, WindowKey::Place::NAMED, PcKeyName::F10},
    {XKB_KEY_F11, WindowKey::Place::NAMED, PcKeyName::F11},
    {XKB_KEY_F12, WindowKey::Place::NAMED, PcKeyName::F12},
    {XKB_KEY_Home, WindowKey::Place::NAMED, PcKeyName::HOME},
    {XKB_KEY_Up, WindowKey::Place::NAMED, PcKeyName::UP},
    {XKB_KEY_Prior, WindowKey::Place::NAMED, PcKeyName::PAGE_UP},
    {XKB_KEY_Left, WindowKey::Place::NAMED, PcKeyName::LEFT},
    {XKB_KEY_Right, WindowKey::Place::NAMED, PcKeyName::RIGHT},
    {XKB_KEY_End, WindowKey::Place::NAMED, PcKeyName::END},
    {XKB_KEY_Down, WindowKey::Place::NAMED, PcKeyName::DOWN},
    {XKB_KEY_Next, WindowKey::Place::NAMED, PcKeyName::PAGE_DOWN},
    {XKB_KEY_Insert, WindowKey::Place::NAMED, PcKeyName::INSERT},
    {XKB_KEY_Delete, WindowKey::Place::NAMED, PcKeyName::DELETE},
    {XKB_KEY_KP_Home, WindowKey::Place::KEYPAD, PcKeyName::HOME},
    {XKB_KEY_KP_Up, WindowKey::Place::KEYPAD, PcKeyName::UP},
    {XKB_KEY_KP_Prior, WindowKey::Place::KEYPAD, PcKeyName::PAGE_UP},
    {XKB_KEY_KP_Left, WindowKey::Place::KEYPAD, PcKeyName::LEFT},
    {XKB_KEY_KP_Right, WindowKey::Place::KEYPAD, PcKeyName::RIGHT},
    {XKB_KEY_KP_End, WindowKey::Place::KEYPAD, PcKeyName::END},
    {XKB_KEY_KP_Down, WindowKey::Place::KEYPAD, PcKeyName::DOWN},
    {XKB_KEY_KP_Next, WindowKey::Place::KEYPAD, PcKeyName::PAGE_DOWN},
    {XKB_KEY_KP_Insert, WindowKey::Place::KEYPAD, PcKeyName::INSERT},
    {XKB_KEY_KP_Delete, WindowKey::Place::KEYPAD, PcKeyName::DELETE},
    {XKB_KEY_Escape, WindowKey::Place::NAMED, PcKeyName::ESCAPE},
    {XKB_KEY_Return, WindowKey::Place::NAMED, PcKeyName::ENTER},
    {XKB_KEY_KP_Enter, WindowKey::Place::NAMED, PcKeyName::ENTER},
    {XKB_KEY_BackSpace, WindowKey::Place::NAMED, PcKeyName::BACKSPACE},
    {XKB_KEY_Tab, WindowKey::Place::NAMED, PcKeyName::TAB},
    {XKB_KEY_ISO_Left_Tab, WindowKey::Place::NAMED, PcKeyName::TAB},
    {XKB_KEY_space, WindowKey::Place::NAMED, PcKeyName::SPACE},
    {XKB_KEY_KP_Space, WindowKey::Place::NAMED, PcKeyName::SPACE},
    {XKB_KEY_Print, WindowKey::Place::NAMED, PcKeyName::PRINT_SCREEN},
    {XKB_KEY_Sys_Req, WindowKey::Place::NAMED, PcKeyName::PRINT_SCREEN},
    {XKB_KEY_Pause, WindowKey::Place::PAUSE, PcKeyName::SPACE},
    {XKB_KEY_Break, WindowKey::Place::PAUSE, PcKeyName::SPACE},
    {XKB_KEY_Scroll_Lock, WindowKey::Place::SCROLL_LOCK, PcKeyName::SPACE},
}};

// The character at a typing key's place on a US keyboard, by the name the
// keymap gives the place: the rows of the main block are AE (the top row),
// AD, AC and AB, counted from 01 at the left.
char usPlaceOf(const char* name) {
    // xkbcommon gives null for a keycode without a name.
    if (name == nullptr) {
        return '\0';
    }
    const std::string_view place = name;
    // The backslash key's name has no row and column, so it is matched before the pattern below.
    if (place == "BKSL") {
        return '\\';
    }
    constexpr std::array<std::pair<std::string_view, std::string_view>, 4> ROWS = {{
        {"AE", "1234567890-="},
        {"AD", "qwertyuiop[]"},
        {"AC", "asdfghjkl"},
        {"AB", "zxcvbnm"},
    }};
    constexpr std::size_t NAME_LENGTH = 4;
    if (place.size() != NAME_LENGTH || place[2] < '0' || place[2] > '9' || place[3] < '0' ||
        place[3] > '9') {
        return '\0';
    }
    // "AC03" gives column 3 and so the third character of "asdfghjkl", 'd'. A column past the end
    // of its row, such as "AC10", gives '\0', as does a name of another form.
    const int column = (place[2] - '0') * 10 + (place[3] - '0');
    for (const auto& [row, characters] : ROWS) {
        // Column 0 passes the digit check, and without the lower bound "AE00" would index before
        // the row's start.
        if (place.substr(0, 2) == row && column >= 1 &&
            static_cast<std::size_t>(column) <= characters.size()) {
            return characters[static_cast<std::size_t>(column) - 1];
        }
    }
    return '\0';
}

// DEL, the control character just above printable ASCII. As the upper bound in windowKeyOf it also
// keeps the character within 7 bits, so the cast to char loses nothing.
constexpr char32_t RUBOUT = 127;

// The key's keysym at its first level in the layout it is read in.
xkb_keysym_t firstKeysymOf(xkb_state* state, xkb_keycode_t keycode) {
    xkb_keymap* keymap = xkb_state_get_keymap(state);
    // The layout is the one in effect for this key, so switching layouts changes the result. The
    // level is fixed at 0, so Shift does not: Shift with the 1 key still gives the keysym of 1.
    xkb_layout_index_t layout = xkb_state_key_get_layout(state, keycode);
    if (layout == XKB_LAYOUT_INVALID) {
        layout = 0;
    }
    const xkb_keysym_t* syms = nullptr;
    // The call returns how many keysyms the level holds; where there are several, the first stands
    // for the key.
    if (xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, 0, &syms) <= 0) {
        return XKB_KEY_NoSymbol;
    }
    return syms[0];
}

}  // namespace

// A key in the table is settled by its place and name alone. Any other carries two readings: on a
// German layout the key right of T has the US place 'y' and the layout character 'z'.
WindowKey windowKeyOf(xkb_state* state, xkb_keycode_t keycode) {
    const xkb_keysym_t keysym = firstKeysymOf(state, keycode);
    for (const KeysymPlace& known : KEYSYM_PLACES) {
        if (known.keysym == keysym) {
            return WindowKey{known.place, known.name, '\0', '\0'};
        }
    }
    WindowKey key;
    key.usPlace = usPlaceOf(xkb_keymap_key_get_name(xkb_state_get_keymap(state), keycode));
    // Letters by their small form, whatever case a keymap puts first.
    const char32_t character = xkb_keysym_to_utf32(xkb_keysym_to_lower(keysym));
    // A keysym without a character gives 0, and é gives 233; both leave layoutCharacter as it was.
    if (character > 0 && character < RUBOUT) {
        key.layoutCharacter = static_cast<char>(character);
    }
    return key;
}

// Meta counts as Alt. An AltGr key that gives ISO_Level3_Shift is neither side, so it is free to
// select characters.
AltSide altSideOf(xkb_state* state, xkb_keycode_t keycode) {
    switch (firstKeysymOf(state, keycode)) {
        case XKB_KEY_Alt_L:
        case XKB_KEY_Meta_L:
            return AltSide::LEFT;
        case XKB_KEY_Alt_R:
        case XKB_KEY_Meta_R:
            return AltSide::RIGHT;
        default:
            return AltSide::NONE;
    }
}

WindowModifiers modifiersOf(xkb_state* state, AltKeys held) {
    const auto active = [state](const char* name) {
        // The result is 1 for active, 0 for inactive and -1 for a modifier the keymap lacks. Taken
        // as a plain bool, the -1 would read as held.
        return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    WindowModifiers modifiers;
    modifiers.shift = active(XKB_MOD_NAME_SHIFT);
    modifiers.ctrl = active(XKB_MOD_NAME_CTRL);
    modifiers.anyAlt = active(XKB_MOD_NAME_ALT);
    // Right Alt counts alone only when it is the only side noted. With both held, or with Alt
    // active but no side seen, it is taken as the left one.
    modifiers.leftAlt = modifiers.anyAlt && (held.left || !held.right);
    modifiers.numLock = active(XKB_MOD_NAME_NUM);
    return modifiers;
}

// Tries the key's meaning as a key before its character, so a key the window acts on does not also
// type.
XkbPress xkbPress(xkb_state* state, xkb_keycode_t keycode, AltKeys held, bool repeat) {
    WindowKeyDown press;
    press.key = windowKeyOf(state, keycode);
    press.modifiers = modifiersOf(state, held);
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
    // The action has claimed the character although it yields no key, so the press ends here as an
    // empty one.
    if (action.takesCharacter) {
        return {};
    }
    // The character the key types with the modifiers held: none for a
    // modifier key or a dead key, and none of the control characters
    // xkbcommon makes of a letter with Ctrl.
    constexpr char32_t FIRST_PRINTABLE = 0x20;
    const char32_t character = xkb_state_key_get_utf32(state, keycode);
    // The lower bound also catches 0, which xkbcommon returns when the key types no character.
    if (character < FIRST_PRINTABLE || character == RUBOUT) {
        return {};
    }
    // A character outside code page 437, such as the euro sign, is reported as UNTYPABLE, apart
    // from the empty result of a press that types nothing.
    if (const std::optional<std::uint8_t> code = unicodeToCp437(character)) {
        return {XkbPress::Kind::KEY, characterKey(*code)};
    }
    return {XkbPress::Kind::UNTYPABLE, {}};
}

}  // namespace vantorel
