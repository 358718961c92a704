#include "pc/cp437.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace vantorel {

namespace {

// Code page 437 as the screen shows it: code 0 is blank and 1..31 and 127 are the
// font's pictures.
constexpr std::array<char32_t, 256> CP437_TO_UNICODE = {
    U' ', U'☺', U'☻', U'♥', U'♦',  U'♣', U'♠', U'•',       // 0x00
    U'◘', U'○', U'◙', U'♂', U'♀',  U'♪', U'♫', U'☼',       // 0x08
    U'►', U'◄', U'↕', U'‼', U'¶',  U'§', U'▬', U'↨',       // 0x10
    U'↑', U'↓', U'→', U'←', U'∟',  U'↔', U'▲', U'▼',       // 0x18
    U' ', U'!', U'"', U'#', U'$',  U'%', U'&', U'\'',      // 0x20
    U'(', U')', U'*', U'+', U',',  U'-', U'.', U'/',       // 0x28
    U'0', U'1', U'2', U'3', U'4',  U'5', U'6', U'7',       // 0x30
    U'8', U'9', U':', U';', U'<',  U'=', U'>', U'?',       // 0x38
    U'@', U'A', U'B', U'C', U'D',  U'E', U'F', U'G',       // 0x40
    U'H', U'I', U'J', U'K', U'L',  U'M', U'N', U'O',       // 0x48
    U'P', U'Q', U'R', U'S', U'T',  U'U', U'V', U'W',       // 0x50
    U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',       // 0x58
    U'`', U'a', U'b', U'c', U'd',  U'e', U'f', U'g',       // 0x60
    U'h', U'i', U'j', U'k', U'l',  U'm', U'n', U'o',       // 0x68
    U'p', U'q', U'r', U's', U't',  U'u', U'v', U'w',       // 0x70
    U'x', U'y', U'z', U'{', U'|',  U'}', U'~', U'⌂',       // 0x78
    U'Ç', U'ü', U'é', U'â', U'ä',  U'à', U'å', U'ç',       // 0x80
    U'ê', U'ë', U'è', U'ï', U'î',  U'ì', U'Ä', U'Å',       // 0x88
    U'É', U'æ', U'Æ', U'ô', U'ö',  U'ò', U'û', U'ù',       // 0x90
    U'ÿ', U'Ö', U'Ü', U'¢', U'£',  U'¥', U'₧', U'ƒ',       // 0x98
    U'á', U'í', U'ó', U'ú', U'ñ',  U'Ñ', U'ª', U'º',       // 0xA0
    U'¿', U'⌐', U'¬', U'½', U'¼',  U'¡', U'«', U'»',       // 0xA8
    U'░', U'▒', U'▓', U'│', U'┤',  U'╡', U'╢', U'╖',       // 0xB0
    U'╕', U'╣', U'║', U'╗', U'╝',  U'╜', U'╛', U'┐',       // 0xB8
    U'└', U'┴', U'┬', U'├', U'─',  U'┼', U'╞', U'╟',       // 0xC0
    U'╚', U'╔', U'╩', U'╦', U'╠',  U'═', U'╬', U'╧',       // 0xC8
    U'╨', U'╤', U'╥', U'╙', U'╘',  U'╒', U'╓', U'╫',       // 0xD0
    U'╪', U'┘', U'┌', U'█', U'▄',  U'▌', U'▐', U'▀',       // 0xD8
    U'α', U'ß', U'Γ', U'π', U'Σ',  U'σ', U'µ', U'τ',       // 0xE0
    U'Φ', U'Θ', U'Ω', U'δ', U'∞',  U'φ', U'ε', U'∩',       // 0xE8
    U'≡', U'±', U'≥', U'≤', U'⌠',  U'⌡', U'÷', U'≈',       // 0xF0
    U'°', U'∙', U'·', U'√', U'ⁿ',  U'²', U'■', U'\u00A0',  // 0xF8
};

struct ReverseEntry {
    char32_t unicode;
    std::uint8_t code;
};

// Characters without a code of their own that the PC font has always drawn with
// another one's glyph: ß serves as beta, φ as the empty set, ε as "element of".
constexpr std::array<ReverseEntry, 9> ALIASES = {{
    {U'\u03B2', 225},  // β
    {U'\u03BC', 230},  // μ, beside the micro sign
    {U'\u2126', 234},  // the ohm sign, beside the Greek capital
    {U'\u2205', 237},  // ∅
    {U'\u03D5', 237},  // ϕ, the other form of φ
    {U'\u2208', 238},  // ∈
    {U'\u2211', 228},  // ∑
    {U'\u25B6', 16},   // ▶
    {U'\u25C0', 17},   // ◀
}};

constexpr char32_t FIRST_PRINTABLE = 0x20;
constexpr char32_t ASCII_DELETE = 0x7F;

// Everything beyond printable ASCII, sorted by Unicode character for binary search.
constexpr std::size_t REVERSE_SIZE = 31 + 129 + ALIASES.size();

constexpr std::array<ReverseEntry, REVERSE_SIZE> REVERSE = [] {
    std::array<ReverseEntry, REVERSE_SIZE> entries{};
    std::size_t next = 0;
    for (std::size_t code = 1; code < 256; ++code) {
        if (code < FIRST_PRINTABLE || code >= ASCII_DELETE) {
            entries[next++] = {CP437_TO_UNICODE[code], static_cast<std::uint8_t>(code)};
        }
    }
    for (const ReverseEntry& alias : ALIASES) {
        entries[next++] = alias;
    }
    std::sort(entries.begin(), entries.end(),
              [](const ReverseEntry& a, const ReverseEntry& b) { return a.unicode < b.unicode; });
    return entries;
}();

static_assert(std::adjacent_find(REVERSE.begin(), REVERSE.end(),
                                 [](const ReverseEntry& a, const ReverseEntry& b) {
                                     return a.unicode == b.unicode;
                                 }) == REVERSE.end(),
              "a Unicode character with two codes");

}  // namespace

char32_t cp437ToUnicode(std::uint8_t code) {
    return CP437_TO_UNICODE[code];
}

std::optional<std::uint8_t> unicodeToCp437(char32_t ch) {
    if (ch < FIRST_PRINTABLE) {
        return std::nullopt;
    }
    if (ch < ASCII_DELETE) {
        return static_cast<std::uint8_t>(ch);
    }
    const auto* found = std::lower_bound(
        REVERSE.begin(), REVERSE.end(), ch,
        [](const ReverseEntry& entry, char32_t wanted) { return entry.unicode < wanted; });
    if (found == REVERSE.end() || found->unicode != ch) {
        return std::nullopt;
    }
    return found->code;
}

void appendUtf8(std::string& out, char32_t ch) {
    if ((ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) {
        ch = 0xFFFD;
    }
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

std::string cp437ToUtf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (const char byte : cp437) {
        appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(byte)));
    }
    return out;
}

}  // namespace vantorel
