/*
 * Turns free text into names gtest accepts: letters, digits and single underscores. caseName walks
 * the bytes once, copies letters and digits, and asks wordFor about the rest; the answer can
 * depend on what follows a byte, so wordFor also gets the remaining text. The two small functions
 * at the end give a readable form to typed blanks and to numbers.
 */
#include "support/case_names.hpp"

#include <array>
#include <cstdio>
#include <utility>

namespace vantorel::testing {

namespace {

// The first three are found only when a number follows; otherwise wordFor returns before it gets
// to this table.
constexpr std::array<std::pair<char, const char*>, 9> SPELLED = {{
    {'-', "minus"},
    {'+', "plus"},
    {'.', "point"},
    {'&', "amp"},
    {'%', "percent"},
    {'!', "bang"},
    {'#', "hash"},
    {'"', "quote"},
    {'\\', "backslash"},
}};

// The name of a control character: the keys' and the files' usual ones, else
// Ctrl and the letter that types it.
std::string controlName(unsigned char c) {
    switch (c) {
        case 0:
            return "NUL";
        case 8:
            return "BS";
        case 9:
            return "Tab";
        case 10:
            return "LF";
        case 13:
            return "CR";
        case 27:
            return "Esc";
        // Codes 28 to 31 have words of their own because adding '@' would give punctuation, which
        // a test name cannot hold.
        case 28:
            return "CtrlBackslash";
        case 29:
            return "CtrlRightBracket";
        case 30:
            return "CtrlCaret";
        case 31:
            return "CtrlUnderscore";
        case 127:
            return "DEL";
        default:
            break;
    }
    // Codes 1 to 26 lie 64 below their capitals: 26 + '@' is 90, 'Z', so the name is CtrlZ.
    return std::string("Ctrl") + static_cast<char>(c + '@');
}

// A sign or a point is spelled where it belongs to a number ("-1", ".5");
// between words ("Ctrl-Z") it only separates them.
bool startsNumber(std::string_view rest) {
    // The point counts as a start so that "-.5" becomes minus_point_5.
    return !rest.empty() && ((rest[0] >= '0' && rest[0] <= '9') || rest[0] == '.');
}

std::string wordFor(unsigned char c, std::string_view rest) {
    if ((c == '-' || c == '+' || c == '.') && !startsNumber(rest)) {
        return {};
    }
    if (c < ' ' || c == 127) {
        return controlName(c);
    }
    if (c >= 128) {
        // Room for 'x', two digits and the terminator. Bytes are spelled one by one, so a two-byte
        // UTF-8 character such as C3 A9 gives xC3_xA9.
        std::array<char, 4> hex{};
        std::snprintf(hex.data(), hex.size(), "x%02X", c);
        return hex.data();
    }
    for (const auto& [character, word] : SPELLED) {
        if (character == static_cast<char>(c)) {
            return word;
        }
    }
    return {};  // a separator
}

bool isLetterOrDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string caseName(std::string_view text) {
    std::string name;
    // True while the name is empty or ends in an underscore; starting with true keeps a leading
    // underscore out.
    bool separated = true;
    auto separate = [&] {
        if (!separated) {
            name += '_';
            separated = true;
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto c = static_cast<unsigned char>(ch);
        if (isLetterOrDigit(c)) {
            name += ch;
            separated = false;
            continue;
        }
        // The word gets an underscore on both sides: "50%x" becomes 50_percent_x.
        separate();
        const std::string word = wordFor(c, text.substr(i + 1));
        if (!word.empty()) {
            name += word;
            separated = false;
            separate();
        }
    }
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    // Text made of separators alone leaves no name, and gtest needs one.
    return name.empty() ? "empty" : name;
}

std::string spellBlanks(std::string_view typed) {
    std::string text;
    for (const char c : typed) {
        // The blanks around the word are separators to caseName, so "a b" ends up as a_Space_b.
        text += c == ' ' ? std::string(" Space ") : std::string(1, c);
    }
    return text;
}

std::string numberText(double value) {
    std::array<char, 32> text{};
    // %g keeps six significant digits, so numbers that differ only beyond them read the same.
    std::snprintf(text.data(), text.size(), "%g", value);
    return text.data();
}

}  // namespace vantorel::testing
