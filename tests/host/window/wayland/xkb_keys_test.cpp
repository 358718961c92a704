#include "host/window/wayland/xkb_keys.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/pc_key_cases.hpp"

namespace vantorel {
namespace {

struct KeymapFree {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct StateFree {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using Keymap = std::unique_ptr<xkb_keymap, KeymapFree>;
using State = std::unique_ptr<xkb_state, StateFree>;

xkb_context* context() {
    static xkb_context* const shared = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    return shared;
}

Keymap keymapOfLayout(const char* layout) {
    const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
    return Keymap(xkb_keymap_new_from_names(context(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

// The keymap wtype uploads for its virtual keyboard: each key a keysym of
// its own on one level, numbered from evdev code 1 (keycode 9) and named
// <K1>, <K2>, ...; its modifiers come as a mask, with no key pressed. By
// evdev code its 'a' is Esc, its Escape the key of 1, its 'x' the key of 2.
constexpr const char* WTYPE_KEYMAP = R"KEYMAP(xkb_keymap {
xkb_keycodes "(unnamed)" {
minimum = 8;
maximum = 20;
<K1> = 9; <K2> = 10; <K3> = 11; <K4> = 12; <K5> = 13; <K6> = 14; <K7> = 15; <K8> = 16;
};
xkb_types "(unnamed)" { include "complete" };
xkb_compatibility "(unnamed)" { include "complete" };
xkb_symbols "(unnamed)" {
key <K1> {[ a ]}; key <K2> {[ Escape ]}; key <K3> {[ x ]}; key <K4> {[ F5 ]};
key <K5> {[ Return ]}; key <K6> {[ KP_7 ]}; key <K7> {[ Home ]}; key <K8> {[ Q ]};
};
};
)KEYMAP";

Keymap wtypeKeymap() {
    return Keymap(xkb_keymap_new_from_string(context(), WTYPE_KEYMAP, XKB_KEYMAP_FORMAT_TEXT_V1,
                                             XKB_KEYMAP_COMPILE_NO_FLAGS));
}

// Modifiers held as a keyboard holds them: real keymaps by their keys
// (by the keymap's names: LFSH, LCTL, LALT, RALT, NMLK locks NumLock),
// wtype's by its mask.
struct Held {
    std::vector<std::string> keys;
    std::vector<std::string> mask;
};

XkbPress pressIn(xkb_keymap* keymap, const std::string& keyName, const Held& held) {
    const State state(xkb_state_new(keymap));
    AltKeys alts;
    for (const std::string& name : held.keys) {
        const xkb_keycode_t keycode = xkb_keymap_key_by_name(keymap, name.c_str());
        EXPECT_NE(keycode, XKB_KEYCODE_INVALID) << name;
        xkb_state_update_key(state.get(), keycode, XKB_KEY_DOWN);
        if (name == "NMLK") {
            xkb_state_update_key(state.get(), keycode, XKB_KEY_UP);
        }
        const AltSide side = altSideOf(state.get(), keycode);
        alts.left = alts.left || side == AltSide::LEFT;
        alts.right = alts.right || side == AltSide::RIGHT;
    }
    xkb_mod_mask_t mask = 0;
    for (const std::string& name : held.mask) {
        mask |= 1U << xkb_keymap_mod_get_index(keymap, name.c_str());
    }
    if (mask != 0) {
        xkb_state_update_mask(state.get(), mask, 0, 0, 0, 0, 0);
    }
    const xkb_keycode_t keycode = xkb_keymap_key_by_name(keymap, keyName.c_str());
    EXPECT_NE(keycode, XKB_KEYCODE_INVALID) << keyName;
    return xkbPress(state.get(), keycode, alts, false);
}

constexpr XkbPress key(KeyPress press) {
    return {XkbPress::Kind::KEY, press};
}
constexpr XkbPress typed(std::uint8_t cp437) {
    return key(characterKey(cp437));
}
constexpr XkbPress NOTHING{};
constexpr XkbPress UNTYPABLE{XkbPress::Kind::UNTYPABLE, {}};
constexpr XkbPress FULL_SCREEN{XkbPress::Kind::TOGGLE_FULL_SCREEN, {}};

struct PressCase {
    const char* layout;  // nullptr: wtype's keymap
    const char* key;
    Held held;
    XkbPress expected;
};

TEST(XkbKeys, EveryKeymapGivesThePcKeyOfWhatItsKeysAre) {
    const std::vector<PressCase> cases = {
        // A US keyboard.
        {"us", "AC01", {}, typed('a')},
        {"us", "AC01", {{"LFSH"}, {}}, typed('A')},
        {"us", "AC01", {{"LCTL"}, {}}, typed(1)},
        {"us", "AC01", {{"LALT"}, {}}, key(extendedKey(30))},
        {"us", "AE01", {{"LALT"}, {}}, key(extendedKey(scan::ALT_1))},
        {"us", "AE12", {{"LALT"}, {}}, key(extendedKey(scan::ALT_EQUALS))},
        {"us", "AE02", {{"LCTL"}, {}}, key(extendedKey(scan::CTRL_2))},
        // The right Alt of a US keyboard is no PC Alt, as on X11.
        {"us", "AC01", {{"RALT"}, {}}, typed('a')},
        {"us", "RTRN", {{"LALT"}, {}}, FULL_SCREEN},
        {"us", "RTRN", {{"RALT"}, {}}, FULL_SCREEN},
        {"us", "KPEN", {}, typed(13)},
        {"us", "PAUS", {{"LCTL"}, {}}, key(BREAK_KEY)},
        {"us", "SCLK", {{"LCTL"}, {}}, key(BREAK_KEY)},
        {"us", "KP7", {}, key(extendedKey(scan::HOME))},
        {"us", "KP7", {{"NMLK"}, {}}, typed('7')},
        {"us", "KP7", {{"NMLK", "LFSH"}, {}}, key(extendedKey(scan::HOME))},
        {"us", "KPDL", {{"NMLK"}, {}}, typed('.')},
        {"us", "KP8", {{"LCTL"}, {}}, key(extendedKey(141))},
        {"us", "KP8", {{"LALT"}, {}}, NOTHING},
        // Ctrl with the left Alt is AltGr where a layout has it; on a US
        // keyboard it types nothing.
        {"us", "AC01", {{"LCTL", "LALT"}, {}}, NOTHING},
        // German: Z and Y change places, the top row types its signs.
        {"de", "AD06", {}, typed('z')},
        {"de", "AD06", {{"LCTL"}, {}}, typed(26)},
        {"de", "AB01", {{"LALT"}, {}}, key(extendedKey(21))},
        {"de", "AE01", {{"LFSH"}, {}}, typed('!')},
        {"de", "AE01", {{"LALT"}, {}}, key(extendedKey(scan::ALT_1))},
        {"de", "AE11", {}, typed(225)},             // sharp s
        {"de", "AC10", {}, typed(148)},             // o with umlaut
        {"de", "AD03", {{"RALT"}, {}}, UNTYPABLE},  // AltGr+E: the euro sign
        {"de", "AD01", {{"RALT"}, {}}, typed('@')},
        // French: A and Q change places; Alt with the top row by its place.
        {"fr", "AD01", {{"LCTL"}, {}}, typed(1)},
        {"fr", "AC01", {{"LALT"}, {}}, key(extendedKey(16))},
        {"fr", "AE01", {}, typed('&')},
        {"fr", "AE02", {{"LALT"}, {}}, key(extendedKey(121))},
        // wtype's keymap: keys by what they are, whatever their codes.
        {nullptr, "K1", {}, typed('a')},
        {nullptr, "K1", {{}, {"Mod1"}}, key(extendedKey(30))},
        {nullptr, "K2", {}, typed(27)},
        {nullptr, "K3", {{}, {"Control"}}, typed(24)},
        {nullptr, "K4", {}, key(extendedKey(63))},
        {nullptr, "K4", {{}, {"Shift"}}, key(extendedKey(88))},
        {nullptr, "K5", {}, typed(13)},
        {nullptr, "K5", {{}, {"Mod1"}}, FULL_SCREEN},
        {nullptr, "K6", {}, typed('7')},
        {nullptr, "K7", {{}, {"Control"}}, key(extendedKey(scan::CTRL_HOME))},
        {nullptr, "K8", {}, typed('Q')},
        {nullptr, "K8", {{}, {"Control"}}, typed(17)},
    };
    const Keymap us = keymapOfLayout("us");
    const Keymap de = keymapOfLayout("de");
    const Keymap fr = keymapOfLayout("fr");
    const Keymap wtype = wtypeKeymap();
    ASSERT_TRUE(us && de && fr && wtype);
    for (const PressCase& c : cases) {
        const std::string layout = c.layout != nullptr ? c.layout : "wtype";
        xkb_keymap* keymap = layout == "us"   ? us.get()
                             : layout == "de" ? de.get()
                             : layout == "fr" ? fr.get()
                                              : wtype.get();
        std::string held;
        for (const std::string& name : c.held.keys) {
            held += name + "+";
        }
        for (const std::string& name : c.held.mask) {
            held += name + "+";
        }
        const XkbPress got = pressIn(keymap, c.key, c.held);
        EXPECT_EQ(got.kind, c.expected.kind) << layout << " " << held << c.key;
        EXPECT_EQ(got.key, c.expected.key) << layout << " " << held << c.key;
    }
}

// The grey keys by their names in a US keymap.
constexpr std::array<const char*, 28> GREY_KEYS = {
    "FK01", "FK02", "FK03", "FK04", "FK05", "FK06", "FK07", "FK08", "FK09", "FK10",
    "FK11", "FK12", "HOME", "UP",   "PGUP", "LEFT", "RGHT", "END",  "DOWN", "PGDN",
    "INS",  "DELE", "ESC",  "BKSP", "TAB",  "RTRN", "SPCE", "PRSC"};
constexpr std::array<const char*, 10> KEYPAD_KEYS = {"KP7", "KP8", "KP9", "KP4", "KP6",
                                                     "KP1", "KP2", "KP3", "KP0", "KPDL"};

XkbPress expectedOf(const std::optional<KeyPress>& press) {
    return press ? key(*press) : NOTHING;
}

TEST(XkbKeys, NamedKeysGiveWhatThePcGivesWithEachModifier) {
    const Keymap us = keymapOfLayout("us");
    ASSERT_TRUE(us);
    constexpr std::array<const char*, 4> MODIFIER_KEYS = {nullptr, "LFSH", "LCTL", "LALT"};
    for (std::size_t k = 0; k < GREY_KEYS.size(); ++k) {
        const testing::PcKeyCase& c = testing::PC_KEY_CASES.at(k);
        for (const PcModifier modifier : testing::PC_MODIFIERS) {
            const char* modifierKey = MODIFIER_KEYS.at(static_cast<std::size_t>(modifier));
            Held held;
            if (modifierKey != nullptr) {
                held.keys.emplace_back(modifierKey);
            }
            const XkbPress got = pressIn(us.get(), GREY_KEYS.at(k), held);
            const bool toggles = c.key == PcKeyName::ENTER && modifier == PcModifier::ALT;
            const XkbPress expected =
                toggles ? FULL_SCREEN
                        : expectedOf(c.presses.at(static_cast<std::size_t>(modifier)));
            EXPECT_EQ(got, expected) << testing::describe(c, modifier);
        }
    }
}

TEST(XkbKeys, KeypadKeysGiveWhatThePcGives) {
    const Keymap us = keymapOfLayout("us");
    ASSERT_TRUE(us);
    for (std::size_t k = 0; k < KEYPAD_KEYS.size(); ++k) {
        const testing::PcKeypadCase& c = testing::PC_KEYPAD_CASES.at(k);
        EXPECT_EQ(pressIn(us.get(), KEYPAD_KEYS.at(k), {}), expectedOf(c.alone)) << c.name;
        EXPECT_EQ(pressIn(us.get(), KEYPAD_KEYS.at(k), {{"LCTL"}, {}}), expectedOf(c.ctrl))
            << c.name;
        EXPECT_EQ(pressIn(us.get(), KEYPAD_KEYS.at(k), {{"LALT"}, {}}), NOTHING) << c.name;
    }
}

}  // namespace
}  // namespace vantorel
