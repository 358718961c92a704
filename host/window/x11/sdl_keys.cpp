/*
 * Turns SDL's key presses and text input into the program's own terms. A press is first looked up
 * by scan code in a table of named keys; a key not found there is described by its place on a US
 * keyboard and by the character the user's layout gives it. With the modifiers added, it goes to
 * windowKeyAction, which chooses the action. Text input takes a separate path, from UTF-8 through
 * code points to code page 437. No state is kept between calls.
 */
#include "host/window/x11/sdl_keys.hpp"

#include <array>
#include <cstddef>

#include "pc/cp437.hpp"

namespace vantorel {

namespace {

// SDL's scan codes of the keys the PC names.
struct SdlPlace {
    SDL_Scancode scancode;
    WindowKey::Place place;
    PcKeyName name;
};
// The size must match the rows. A larger one would add zeroed rows, whose scan code 0 is
// SDL_SCANCODE_UNKNOWN, and unknown keys would then be found in the table. The rows for Pause and
// Scroll Lock carry SPACE as their name, so only the place tells them from the space bar.
constexpr std::array<SdlPlace, 42> SDL_PLACES = {{
    {SDL_SCANCODE_F1, WindowKey::Place::NAMED, PcKeyName::F1},
    {SDL_SCANCODE_F2, WindowKey::Place::NAMED, PcKeyName::F2},
    {SDL_SCANCODE_F3, WindowKey::Place::NAMED, PcKeyName::F3},
    {SDL_SCANCODE_F4, WindowKey::Place::NAMED, PcKeyName::F4},
    {SDL_SCANCODE_F5, WindowKey::Place::NAMED, PcKeyName::F5},
    {SDL_SCANCODE_F6, WindowKey::Place::NAMED, PcKeyName::F6},
    {SDL_SCANCODE_F7, WindowKey::Place::NAMED, PcKeyName::F7},
    {SDL_SCANCODE_F8, WindowKey::Place::NAMED, PcKeyName::F8},
    {SDL_SCANCODE_F9, WindowKey::Place::NAMED, PcKeyName::F9},
    {SDL_SCANCODE_F10, WindowKey::Place::NAMED, PcKeyName::F10},
    {SDL_SCANCODE_F11, WindowKey::Place::NAMED, PcKeyName::F11},
    {SDL_SCANCODE_F12, WindowKey::Place::NAMED, PcKeyName::F12},
    {SDL_SCANCODE_HOME, WindowKey::Place::NAMED, PcKeyName::HOME},
    {SDL_SCANCODE_UP, WindowKey::Place::NAMED, PcKeyName::UP},
    {SDL_SCANCODE_PAGEUP, WindowKey::Place::NAMED, PcKeyName::PAGE_UP},
    {SDL_SCANCODE_LEFT, WindowKey::Place::NAMED, PcKeyName::LEFT},
    {SDL_SCANCODE_RIGHT, WindowKey::Place::NAMED, PcKeyName::RIGHT},
    {SDL_SCANCODE_END, WindowKey::Place::NAMED, PcKeyName::END},
    {SDL_SCANCODE_DOWN, WindowKey::Place::NAMED, PcKeyName::DOWN},
    {SDL_SCANCODE_PAGEDOWN, WindowKey::Place::NAMED, PcKeyName::PAGE_DOWN},
    {SDL_SCANCODE_INSERT, WindowKey::Place::NAMED, PcKeyName::INSERT},
    {SDL_SCANCODE_DELETE, WindowKey::Place::NAMED, PcKeyName::DELETE},
    {SDL_SCANCODE_KP_7, WindowKey::Place::KEYPAD, PcKeyName::HOME},
    {SDL_SCANCODE_KP_8, WindowKey::Place::KEYPAD, PcKeyName::UP},
    {SDL_SCANCODE_KP_9, WindowKey::Place::KEYPAD, PcKeyName::PAGE_UP},
    {SDL_SCANCODE_KP_4, WindowKey::Place::KEYPAD, PcKeyName::LEFT},
    {SDL_SCANCODE_KP_6, WindowKey::Place::KEYPAD, PcKeyName::RIGHT},
    {SDL_SCANCODE_KP_1, WindowKey::Place::KEYPAD, PcKeyName::END},
    {SDL_SCANCODE_KP_2, WindowKey::Place::KEYPAD, PcKeyName::DOWN},
    {SDL_SCANCODE_KP_3, WindowKey::Place::KEYPAD, PcKeyName::PAGE_DOWN},
    {SDL_SCANCODE_KP_0, WindowKey::Place::KEYPAD, PcKeyName::INSERT},
    {SDL_SCANCODE_KP_PERIOD, WindowKey::Place::KEYPAD, PcKeyName::DELETE},
    {SDL_SCANCODE_ESCAPE, WindowKey::Place::NAMED, PcKeyName::ESCAPE},
    {SDL_SCANCODE_RETURN, WindowKey::Place::NAMED, PcKeyName::ENTER},
    {SDL_SCANCODE_RETURN2, WindowKey::Place::NAMED, PcKeyName::ENTER},
    {SDL_SCANCODE_KP_ENTER, WindowKey::Place::NAMED, PcKeyName::ENTER},
    {SDL_SCANCODE_BACKSPACE, WindowKey::Place::NAMED, PcKeyName::BACKSPACE},
    {SDL_SCANCODE_TAB, WindowKey::Place::NAMED, PcKeyName::TAB},
    {SDL_SCANCODE_SPACE, WindowKey::Place::NAMED, PcKeyName::SPACE},
    {SDL_SCANCODE_PRINTSCREEN, WindowKey::Place::NAMED, PcKeyName::PRINT_SCREEN},
    {SDL_SCANCODE_PAUSE, WindowKey::Place::PAUSE, PcKeyName::SPACE},
    {SDL_SCANCODE_SCROLLLOCK, WindowKey::Place::SCROLL_LOCK, PcKeyName::SPACE},
}};

// Upper bound, itself excluded, of the key codes taken as layout characters.
constexpr char RUBOUT = 127;

// The character at a typing key's place on a US keyboard.
char usPlaceOf(SDL_Scancode scancode) {
    constexpr std::string_view TOP_ROW = "1234567890";
    // SDL numbers the letters in alphabetical order, so the distance from A is enough: C is 2 past
    // A and gives 'c'.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return static_cast<char>('a' + (scancode - SDL_SCANCODE_A));
    }
    // SDL puts 0 after 9, as on the keyboard's top row, and the string follows that order: 1 is
    // index 0 and 0 is index 9.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        return TOP_ROW.at(static_cast<std::size_t>(scancode - SDL_SCANCODE_1));
    }
    switch (scancode) {
        case SDL_SCANCODE_MINUS:
            return '-';
        case SDL_SCANCODE_EQUALS:
            return '=';
        case SDL_SCANCODE_LEFTBRACKET:
            return '[';
        case SDL_SCANCODE_BACKSLASH:
            return '\\';
        case SDL_SCANCODE_RIGHTBRACKET:
            return ']';
        // '\0' stands for no known place.
        default:
            return '\0';
    }
}

WindowKey windowKeyOf(const SDL_Keysym& keysym) {
    // The table comes first because Escape, Enter, Tab and Space also have key codes below 127 and
    // would otherwise be taken for typing keys.
    for (const SdlPlace& known : SDL_PLACES) {
        if (known.scancode == keysym.scancode) {
            return WindowKey{known.place, known.name, '\0', '\0'};
        }
    }
    // The two characters can differ: on a French layout the key to the right of Tab has the scan
    // code of Q, so usPlace is 'q' while layoutCharacter is 'a'.
    WindowKey key;
    key.usPlace = usPlaceOf(keysym.scancode);
    // SDL gives keys without a character codes with bit 30 set, far above this range. A letter
    // such as é (233) is outside it too and leaves layoutCharacter unset.
    if (keysym.sym > 0 && keysym.sym < RUBOUT) {
        key.layoutCharacter = static_cast<char>(keysym.sym);
    }
    return key;
}

// UTF-8 decoding; a malformed sequence is one character with no code page
// 437 code.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    constexpr char32_t INVALID = 0xFFFD;
    // The caller must make sure that i is inside the text. At least this one byte is consumed,
    // whatever it holds.
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
        return lead;
    }
    int more = 0;
    char32_t value = 0;
    // The lead byte's high bits say how many bytes follow, and its remaining low bits are the top
    // of the value.
    if ((lead & 0xE0U) == 0xC0U) {
        more = 1;
        value = lead & 0x1FU;
    } else if ((lead & 0xF0U) == 0xE0U) {
        more = 2;
        value = lead & 0x0FU;
    } else if ((lead & 0xF8U) == 0xF0U) {
        more = 3;
        value = lead & 0x07U;
    } else {
        // A continuation byte with no lead before it, or a byte from 0xF8 up.
        return INVALID;
    }
    for (int k = 0; k < more; ++k) {
        // The offending byte is not consumed, so the next call reads it as a lead: C3 followed by
        // 'a' gives INVALID and then 'a'.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U) {
            return INVALID;
        }
        // Each further byte adds six bits. For E2 82 AC the value goes from 2 to 130 to 8364, the
        // euro sign.
        value = (value << 6U) | (static_cast<unsigned char>(text[i++]) & 0x3FU);
    }
    return value;
}

}  // namespace

WindowKeyAction keyDownAction(const SDL_KeyboardEvent& event) {
    const SDL_Keysym& keysym = event.keysym;
    WindowKeyDown press;
    press.key = windowKeyOf(keysym);
    press.modifiers.shift = (keysym.mod & KMOD_SHIFT) != 0;
    press.modifiers.ctrl = (keysym.mod & KMOD_CTRL) != 0;
    // KMOD_ALT covers both sides, so the left Alt key sets leftAlt and anyAlt, the right one
    // anyAlt alone.
    press.modifiers.leftAlt = (keysym.mod & KMOD_LALT) != 0;
    press.modifiers.anyAlt = (keysym.mod & KMOD_ALT) != 0;
    press.modifiers.numLock = (keysym.mod & KMOD_NUM) != 0;
    press.repeat = event.repeat != 0;
    return windowKeyAction(press);
}

std::vector<std::optional<std::uint8_t>> textInputCharacters(std::string_view utf8) {
    std::vector<std::optional<std::uint8_t>> characters;
    std::size_t i = 0;
    // The decoder moves i forward on every call, malformed bytes included, so the loop ends. Each
    // decoded character gets one entry, not each byte: "aé" is three bytes and two entries.
    while (i < utf8.size()) {
        characters.push_back(unicodeToCp437(nextCodePoint(utf8, i)));
    }
    return characters;
}

}  // namespace vantorel
