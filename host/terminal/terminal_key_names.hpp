#pragma once

// What a terminal's key names, numbers and code points are as keys of the
// PC: the modifiers it reports, the keys named by a control sequence's
// number or final letter, and the keys reported by code point (kitty's
// protocol, xterm's modifyOtherKeys).

#include <optional>

#include "host/terminal/key_decoding.hpp"
#include "pc/pc_keyboard.hpp"

namespace vantorel::key_decoding {

// xterm and kitty send 1 + a bit mask: Shift 1, Alt 2, Ctrl 4. Super, Hyper,
// Meta and the lock states have no PC counterpart and are left out.
struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

Modifiers modifiersOf(long parameter);

// A key the terminal names, and whether its name already holds Shift: the
// Linux console and rxvt send Shift-F3..Shift-F10 as keys of their own
// (xterm calls them F13..F20), and further modifiers still count.
struct NamedKey {
    PcKeyName name;
    bool shifted = false;
};

// What the PC gives for the key; a modified key the PC has no code for is
// not a key at all.
TerminalEvent pcKeyEvent(const NamedKey& key, Modifiers modifiers);
// Keys named by the number before '~' (VT220, xterm, Linux console).
std::optional<NamedKey> tildeKey(long number);
// Keys named by the final letter of CSI 1;m X and SS3 X.
std::optional<NamedKey> letterKey(Byte final);
// Alt with a character, as Esc before it sends it.
std::optional<KeyPress> altCharacterKey(char32_t c);
// A key reported by its Unicode code point (kitty's functional keys in the
// private use area among them) and modifiers.
TerminalEvent keyReportEvent(char32_t c, Modifiers modifiers);

}  // namespace vantorel::key_decoding
