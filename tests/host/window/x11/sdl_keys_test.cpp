/*
 * Runs the shared tables of PC keys through keyDownAction, without opening a window. Each table
 * key is turned into an SDL scancode, on the grey keys or on the keypad, and each modifier into
 * SDL's bits; windowPress builds the key-down event from them and reduces the action to the key
 * the PC would get, or none. The results are compared with the presses the tables list.
 */
#include "host/window/x11/sdl_keys.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "support/pc_key_cases.hpp"

namespace vantorel {
namespace {

SDL_Scancode greyScancode(PcKeyName key) {
    // The sum holds while F1 to F12 are the values 0 to 11 in order, as SDL's scancodes for them
    // also run without a gap: value 0 gives F1 and value 11 gives F12.
    if (key <= PcKeyName::F12) {
        return static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + static_cast<int>(key));
    }
    switch (key) {
        case PcKeyName::HOME:
            return SDL_SCANCODE_HOME;
        case PcKeyName::UP:
            return SDL_SCANCODE_UP;
        case PcKeyName::PAGE_UP:
            return SDL_SCANCODE_PAGEUP;
        case PcKeyName::LEFT:
            return SDL_SCANCODE_LEFT;
        case PcKeyName::RIGHT:
            return SDL_SCANCODE_RIGHT;
        case PcKeyName::END:
            return SDL_SCANCODE_END;
        case PcKeyName::DOWN:
            return SDL_SCANCODE_DOWN;
        case PcKeyName::PAGE_DOWN:
            return SDL_SCANCODE_PAGEDOWN;
        case PcKeyName::INSERT:
            return SDL_SCANCODE_INSERT;
        case PcKeyName::DELETE:
            return SDL_SCANCODE_DELETE;
        case PcKeyName::ESCAPE:
            return SDL_SCANCODE_ESCAPE;
        case PcKeyName::BACKSPACE:
            return SDL_SCANCODE_BACKSPACE;
        case PcKeyName::TAB:
            return SDL_SCANCODE_TAB;
        case PcKeyName::ENTER:
            return SDL_SCANCODE_RETURN;
        case PcKeyName::SPACE:
            return SDL_SCANCODE_SPACE;
        case PcKeyName::PRINT_SCREEN:
            return SDL_SCANCODE_PRINTSCREEN;
        default:
            return SDL_SCANCODE_UNKNOWN;
    }
}

// Gives the keypad key that carries the same name when NumLock is off: HOME is on the 7, DELETE on
// the point. Names without such a key give UNKNOWN.
SDL_Scancode keypadScancode(PcKeyName key) {
    switch (key) {
        case PcKeyName::HOME:
            return SDL_SCANCODE_KP_7;
        case PcKeyName::UP:
            return SDL_SCANCODE_KP_8;
        case PcKeyName::PAGE_UP:
            return SDL_SCANCODE_KP_9;
        case PcKeyName::LEFT:
            return SDL_SCANCODE_KP_4;
        case PcKeyName::RIGHT:
            return SDL_SCANCODE_KP_6;
        case PcKeyName::END:
            return SDL_SCANCODE_KP_1;
        case PcKeyName::DOWN:
            return SDL_SCANCODE_KP_2;
        case PcKeyName::PAGE_DOWN:
            return SDL_SCANCODE_KP_3;
        case PcKeyName::INSERT:
            return SDL_SCANCODE_KP_0;
        case PcKeyName::DELETE:
            return SDL_SCANCODE_KP_PERIOD;
        default:
            return SDL_SCANCODE_UNKNOWN;
    }
}

Uint16 sdlModifier(PcModifier modifier) {
    // The modifier's value is the index, so the order here must stay that of PcModifier; at()
    // throws for a value past the fourth.
    constexpr std::array<Uint16, 4> MODIFIERS = {KMOD_NONE, KMOD_LSHIFT, KMOD_LCTRL, KMOD_LALT};
    return MODIFIERS.at(static_cast<std::size_t>(modifier));
}

// What the PC receives for one press in the window: the key of the press,
// or the character of the text SDL sends after a press that types one.
std::optional<KeyPress> windowPress(SDL_Scancode scancode, Uint16 mod) {
    SDL_KeyboardEvent event{};
    event.type = SDL_KEYDOWN;
    event.state = SDL_PRESSED;
    event.keysym.scancode = scancode;
    // The symbol comes from SDL's current key map, so it agrees with the scancode as it would in a
    // real event.
    event.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.keysym.mod = mod;
    const WindowKeyAction action = keyDownAction(event);
    if (action.kind == WindowKeyAction::Kind::KEY) {
        return action.key;
    }
    // Space gives no key on its press, because its character arrives as text. takesCharacter must
    // be false, or that text would be swallowed, as it is for a chord.
    if (action.kind == WindowKeyAction::Kind::NOTHING && !action.takesCharacter &&
        scancode == SDL_SCANCODE_SPACE) {
        return characterKey(*textInputCharacters(" ").at(0));
    }
    return std::nullopt;
}

TEST(WindowKeysTable, NamedKeysGiveWhatThePcGivesWithEachModifier) {
    for (const testing::PcKeyCase& c : testing::PC_KEY_CASES) {
        for (const PcModifier modifier : testing::PC_MODIFIERS) {
            EXPECT_EQ(windowPress(greyScancode(c.key), sdlModifier(modifier)),
                      c.presses.at(static_cast<std::size_t>(modifier)))
                << testing::describe(c, modifier);
        }
    }
}

TEST(WindowKeysTable, KeypadKeysGiveWhatThePcGives) {
    for (const testing::PcKeypadCase& c : testing::PC_KEYPAD_CASES) {
        const SDL_Scancode scancode = keypadScancode(c.key);
        EXPECT_EQ(windowPress(scancode, KMOD_NONE), c.alone) << c.name;
        EXPECT_EQ(windowPress(scancode, KMOD_LCTRL), c.ctrl) << c.name;
        // Alt with a keypad key must give nothing, although the same key alone or with Ctrl may
        // give one.
        EXPECT_EQ(windowPress(scancode, KMOD_LALT), std::nullopt) << c.name;
    }
}

}  // namespace
}  // namespace vantorel
