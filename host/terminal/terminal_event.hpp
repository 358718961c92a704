#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "pc/keys.hpp"

namespace vantorel {

// One thing a terminal said: a key press of the PC model, or a reply to a
// query the host sent, or bytes that mean nothing here.
struct TerminalEvent {
    enum class Kind {
        KEY,
        UNMAPPABLE,         // a character with no code page 437 code: the host beeps
        COLOR_REPLY,        // OSC 10 (foreground) or OSC 11 (background) reply
        DEVICE_ATTRIBUTES,  // primary device attributes reply (CSI ? ... c)
        KITTY_FLAGS,        // CSI ? flags u
        CURSOR_POSITION,    // CSI row ; col R
        IGNORED             // a whole sequence without meaning here, never a key
    };
    Kind kind = Kind::IGNORED;
    KeyPress key{};  // KEY
    // COLOR_REPLY: which colour (10 or 11), the colour as the terminal wrote
    // it ("rgb:ffff/8080/0000", to be set again as it came) and as 0xRRGGBB.
    int colorNumber = 0;
    std::string colorText;
    std::uint32_t rgb = 0;
    int kittyFlags = 0;  // KITTY_FLAGS
    int row = 0;         // CURSOR_POSITION
    int column = 0;

    friend bool operator==(const TerminalEvent&, const TerminalEvent&) = default;
};

struct DecodeStep {
    std::size_t consumed = 0;            // bytes used from the front of `pending`
    std::optional<TerminalEvent> event;  // present exactly when consumed > 0
    bool needMore = false;               // pending is empty or starts with an unfinished sequence
};

struct DecoderOptions {
    bool kittyProtocol = false;  // the terminal confirmed the kitty keyboard flags
    bool linuxConsole = false;   // the Linux virtual console: CSI P is its Pause key
};

}  // namespace vantorel
