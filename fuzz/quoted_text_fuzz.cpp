// Arbitrary bytes as the outside input a message quotes: what it shows must
// be one line of valid UTF-8 without a control character, in its quotes, and
// must read back to exactly the bytes it was given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/quoted_text.hpp"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    require(c >= 'a' && c <= 'f');
    return c - 'a' + 10;
}

// The bytes a quoted text stands for; aborts on anything it never writes.
std::string readBack(std::string_view quoted) {
    require(quoted.size() >= 2 && quoted.front() == '\'' && quoted.back() == '\'');
    quoted = quoted.substr(1, quoted.size() - 2);
    std::string bytes;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        const char c = quoted[i];
        require(c != '\'');
        if (c != '\\') {
            bytes += c;
            continue;
        }
        require(i + 1 < quoted.size());
        const char escape = quoted[++i];
        switch (escape) {
            case 'n':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case '\\':
            case '\'':
                bytes += escape;
                break;
            case 'x':
                require(i + 2 < quoted.size());
                bytes += static_cast<char>(hexDigit(quoted[i + 1]) * 16 + hexDigit(quoted[i + 2]));
                i += 2;
                break;
            default:
                std::abort();
        }
    }
    return bytes;
}

// Valid UTF-8, with no C0, DEL or C1 control character.
void requireShowable(std::string_view quoted) {
    for (std::size_t i = 0; i < quoted.size();) {
        const auto lead = static_cast<std::uint8_t>(quoted[i]);
        if (lead < 0x80) {
            require(lead >= 0x20 && lead != 0x7F);
            ++i;
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        require(lead >= 0xC2 && lead <= 0xF4 && i + length <= quoted.size());
        std::uint32_t code = lead & (0x7FU >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(quoted[i + k]);
            require((next & 0xC0U) == 0x80U);
            code = (code << 6U) | (next & 0x3FU);
        }
        const std::uint32_t smallest = length == 2 ? 0xA0 : length == 3 ? 0x800 : 0x10000;
        require(code >= smallest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF));
        i += length;
    }
}

}  // namespace

// The entry point libFuzzer calls.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string quoted = vantorel::quotedText(text);
    requireShowable(quoted);
    require(readBack(quoted) == text);
    return 0;
}
