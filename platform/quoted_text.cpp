#include "platform/quoted_text.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantorel {

namespace {

bool isContinuation(std::uint8_t byte) {
    return (byte & 0xC0U) == 0x80U;
}

// The length of the valid UTF-8 sequence of two bytes or more at the start
// of `text`, or 0 (a lone byte above 0x7F, a truncated or overlong sequence,
// a surrogate, beyond U+10FFFF). The second byte's range rules out the
// overlong forms, the surrogates and what lies beyond.
std::size_t sequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(byte(i))) {
            return 0;
        }
    }
    return length;
}

void appendHex(std::string& out, std::uint8_t byte) {
    constexpr std::string_view DIGITS = "0123456789abcdef";
    out += "\\x";
    out += DIGITS[byte >> 4U];
    out += DIGITS[byte & 0x0FU];
}

void appendAscii(std::string& out, char c) {
    switch (c) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\\':
        case '\'':
            out += '\\';
            out += c;
            return;
        default:
            break;
    }
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
        appendHex(out, byte);
    } else {
        out += c;
    }
}

}  // namespace

std::string quotedText(std::string_view text) {
    std::string out = "'";
    out.reserve(text.size() + 2);
    while (!text.empty()) {
        const auto lead = static_cast<std::uint8_t>(text.front());
        if (lead < 0x80) {
            appendAscii(out, text.front());
            text.remove_prefix(1);
            continue;
        }
        const std::size_t length = sequenceLength(text);
        // U+0080 to U+009F: the C1 controls, C2 80 to C2 9F.
        const bool control =
            length == 2 && lead == 0xC2 && static_cast<std::uint8_t>(text[1]) < 0xA0;
        if (length == 0 || control) {
            const std::size_t bytes = length == 0 ? 1 : length;
            for (std::size_t i = 0; i < bytes; ++i) {
                appendHex(out, static_cast<std::uint8_t>(text[i]));
            }
            text.remove_prefix(bytes);
            continue;
        }
        out.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    out += '\'';
    return out;
}

}  // namespace vantorel
