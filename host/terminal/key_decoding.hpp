/*
 * Gives the decoder one way to read bytes and one way to build events: the range tests sort
 * unsigned bytes, and the builders start from a default TerminalEvent and fill in only what its
 * kind needs.
 */
#pragma once

// What every part of the terminal's key decoder shares: the bytes it reads
// and the events it makes of them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/terminal/terminal_event.hpp"
#include "pc/keys.hpp"

namespace vantorel::key_decoding {

using Byte = unsigned char;
using Kind = TerminalEvent::Kind;

constexpr Byte ESC = 0x1B;
constexpr Byte BEL = 0x07;
constexpr Byte DEL = 0x7F;
constexpr std::uint8_t ESC_CODE = 27;
constexpr std::uint8_t BACKSPACE_CODE = 8;
constexpr std::uint8_t TAB_CODE = 9;
constexpr std::uint8_t ENTER_CODE = 13;

// There is no bounds check, so index must be below bytes.size(). Where char is signed, the cast
// keeps a byte such as 0xE9 from comparing as negative.
inline Byte byteAt(std::string_view bytes, std::size_t index) {
    return static_cast<Byte>(bytes[index]);
}

// Takes in ':' and ';' and the markers '<' to '?' as well as the digits.
inline bool isParameterByte(Byte b) {
    return b >= 0x30 && b <= 0x3F;
}
inline bool isIntermediateByte(Byte b) {
    return b >= 0x20 && b <= 0x2F;
}
inline bool isFinalByte(Byte b) {
    return b >= 0x40 && b <= 0x7E;
}
inline bool isDigit(Byte b) {
    return b >= '0' && b <= '9';
}

inline TerminalEvent eventOf(Kind kind) {
    TerminalEvent event;
    event.kind = kind;
    return event;
}

inline TerminalEvent keyEvent(KeyPress key) {
    TerminalEvent event;
    event.kind = Kind::KEY;
    event.key = key;
    return event;
}

inline TerminalEvent characterEvent(std::uint8_t code) {
    return keyEvent(characterKey(code));
}
inline TerminalEvent extendedEvent(std::uint8_t scanCode) {
    return keyEvent(extendedKey(scanCode));
}

}  // namespace vantorel::key_decoding
