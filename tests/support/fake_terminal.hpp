/*
 * Models a terminal for tests: feed() splits the output into glyphs, escape sequences and lone
 * control bytes, and applies each at once to the cells, cursor, modes and counters that a test
 * then reads. escape() passes control sequences to controlSequence() and colour settings to
 * operatingSystemCommand(), while graphicRendition() changes the pen that put() uses for later
 * glyphs. The parsing methods take the index of a first byte and return the index to go on from.
 * State lasts from one feed() to the next, but a sequence or UTF-8 character must lie whole within
 * one call.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cp437.hpp"

namespace vantorel::testing {

// `kind` decides how `value` is read: a palette number for INDEX, 0xRRGGBB for RGB, unused for
// DEFAULT. Equality compares both, so palette colour 1 differs from RGB 0x000001.
struct FakeColor {
    enum class Kind { DEFAULT, INDEX, RGB };
    Kind kind = Kind::DEFAULT;
    std::uint32_t value = 0;
    friend bool operator==(const FakeColor&, const FakeColor&) = default;
};

// The terminal's own colour, used for backgrounds as well as for ink.
constexpr FakeColor DEFAULT_INK{};
inline FakeColor indexColor(std::uint32_t index) {
    return {FakeColor::Kind::INDEX, index};
}
inline FakeColor rgbColor(std::uint32_t rgb) {
    return {FakeColor::Kind::RGB, rgb};
}

struct FakeCell {
    char32_t glyph = U' ';
    FakeColor foreground;
    FakeColor background;
    bool blink = false;
};

// Parses the host's output as a terminal would, and fails the test on
// anything a terminal would show as garbage: a control byte, an unknown
// sequence, a glyph written past the last column or over a cell it has just
// written without a cursor move.
class FakeTerminal {
public:
    // A fill other than a blank lets a test see which cells the output never touched.
    FakeTerminal(int columns, int rows, char32_t fill = U' ')
        : columns_(columns), rows_(rows), main_(cellsOf(fill)), alternate_(cellsOf(fill)) {}

    void feed(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            // Where char is signed, UTF-8 bytes would be negative and pass for control bytes in
            // the tests below.
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1b) {
                i = escape(bytes, i);
            } else if (c == '\a') {
                ++bells;
                ++i;
            } else if (c == 0x18) {
                ++i;  // CAN: ends a sequence; nothing to show
            } else if (c < 0x20 || c == 0x7f) {
                // Line feed, carriage return and tab fail too: the cursor is to be moved by
                // control sequences only.
                ADD_FAILURE() << "control byte " << static_cast<int>(c) << " at " << i;
                ++i;
            } else {
                i = glyph(bytes, i);
            }
        }
    }

    const FakeCell& at(int x, int y) const { return screen().at(index(x, y)); }
    // Row y (0-based) as UTF-8, trailing blanks removed.
    std::string row(int y) const {
        std::string text;
        for (int x = 0; x < columns_; ++x) {
            appendUtf8(text, at(x, y).glyph);
        }
        // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
        // empty.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    // Counted from 0, while the sequences that move the cursor count from 1.
    int cursorX = 0;
    int cursorY = 0;
    bool cursorVisible = true;
    int cursorShape = 0;
    int linuxCursor = 0;
    bool alternateScreen = false;
    bool autowrap = true;
    // Up by one when a frame is begun (mode 2026 on) and down when it is ended, so 0 means that
    // none is left open; `frames` counts the beginnings only.
    int frameDepth = 0;
    int frames = 0;
    int bells = 0;
    int glyphsWritten = 0;
    int kittyPushes = 0;
    int kittyPops = 0;
    // Empty as long as the output has not set a colour, and again after OSC 110 or 111 has reset
    // it.
    std::optional<std::uint32_t> defaultForeground;
    std::optional<std::uint32_t> defaultBackground;
    std::vector<std::string> colorTextsSet;  // OSC 10/11 values that were not #rrggbb
    // Keyed by palette entry, 0 to 15, as the sequence has a single hex digit for it.
    std::map<int, std::uint32_t> linuxPalette;
    int linuxPaletteResets = 0;
    // Counts by query: "kitty", "DA1", or the whole OSC text such as "10;?". Queries are only
    // counted, never answered.
    std::map<std::string, int> queries;

private:
    // x must be below columns_: the sum does not tell rows apart, and (columns_, 0) is the same
    // cell as (0, 1).
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(x);
    }
    std::vector<FakeCell> cellsOf(char32_t fill) const {
        return std::vector<FakeCell>(static_cast<std::size_t>(columns_ * rows_),
                                     FakeCell{fill, DEFAULT_INK, DEFAULT_INK, false});
    }
    // Writing and reading both go by alternateScreen, so at() and row() show the screen now in
    // view and the other one keeps its cells.
    std::vector<FakeCell>& screen() { return alternateScreen ? alternate_ : main_; }
    const std::vector<FakeCell>& screen() const { return alternateScreen ? alternate_ : main_; }

    std::size_t glyph(std::string_view bytes, std::size_t i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte tells the length: 0xE2 starts three bytes, 0xF0 four.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // The mask drops the length bits: for three bytes it is 0x0F. E2 94 80 thus starts as 2,
        // becomes 0x94 with the next six bits and 0x2500 with the last six.
        char32_t c = length == 1 ? lead : lead & (0x3FU >> (length - 1));
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= bytes.size() ||
                (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                ADD_FAILURE() << "invalid UTF-8 at " << i;
                // Goes on at the byte that did not fit, which may start a character or sequence of
                // its own; k is at least 1, so the parse always advances.
                return i + k;
            }
            c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3FU);
        }
        put(c);
        return i + length;
    }

    void put(char32_t c) {
        if (cursorX >= columns_ || cursorY >= rows_ || lastColumnWritten_) {
            ADD_FAILURE() << "glyph written past the last column at row " << cursorY;
            return;
        }
        screen().at(index(cursorX, cursorY)) =
            FakeCell{c, pen_.foreground, pen_.background, pen_.blink};
        ++glyphsWritten;
        // After the last column the cursor stays where it is and the mark is set, so another glyph
        // fails instead of overwriting this one.
        if (cursorX == columns_ - 1) {
            // With autowrap on, a terminal would carry the next glyph over to the following line.
            EXPECT_FALSE(autowrap) << "the last column written with autowrap on";
            lastColumnWritten_ = true;
        } else {
            ++cursorX;
        }
    }

    // Splits at semicolons, and a number left out counts as 0: "5;;7" gives 5, 0, 7. Empty text
    // gives no numbers at all, not a single 0.
    static std::vector<int> numbers(std::string_view text) {
        std::vector<int> values;
        if (text.empty()) {
            return values;
        }
        int value = 0;
        for (const char c : text) {
            if (c == ';') {
                values.push_back(value);
                value = 0;
            } else {
                value = value * 10 + (c - '0');
            }
        }
        values.push_back(value);
        return values;
    }

    std::size_t escape(std::string_view bytes, std::size_t i) {
        if (i + 1 >= bytes.size()) {
            ADD_FAILURE() << "lone Esc at the end";
            return bytes.size();
        }
        if (bytes[i + 1] == '[') {
            // The parts must come in this order: one marker, digits and semicolons, intermediate
            // bytes from space to '/', one final byte. Esc [ 2 space q gives the number 2, the
            // intermediate " " and the final 'q'.
            std::size_t j = i + 2;
            std::string marker;
            if (j < bytes.size() && (bytes[j] == '?' || bytes[j] == '>' || bytes[j] == '<')) {
                marker = bytes[j++];
            }
            const std::size_t parameters = j;
            while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
                ++j;
            }
            const std::size_t parametersEnd = j;
            std::string intermediate;
            while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x2f) {
                intermediate += bytes[j++];
            }
            if (j >= bytes.size()) {
                ADD_FAILURE() << "unfinished control sequence";
                return bytes.size();
            }
            controlSequence(marker, numbers(bytes.substr(parameters, parametersEnd - parameters)),
                            intermediate, bytes[j]);
            return j + 1;
        }
        if (bytes[i + 1] == ']') {
            // The Linux console's palette form has no terminator, only a fixed length: Esc, ], P,
            // one hex digit for the entry and six for the colour, ten bytes in all. It has to be
            // handled before the search for a terminator below, which would run on into later
            // output.
            if (i + 2 < bytes.size() && bytes[i + 2] == 'P') {
                const std::string_view entry = bytes.substr(i + 3, 7);
                linuxPalette[std::stoi(std::string(entry.substr(0, 1)), nullptr, 16)] =
                    static_cast<std::uint32_t>(
                        std::stoul(std::string(entry.substr(1)), nullptr, 16));
                return i + 10;
            }
            // Also without a terminator: three bytes and done.
            if (i + 2 < bytes.size() && bytes[i + 2] == 'R') {
                ++linuxPaletteResets;
                linuxPalette.clear();
                return i + 3;
            }
            // Either a BEL or an Esc ends the text; the Esc must be the first half of Esc \, so
            // two bytes are skipped for it and one for BEL.
            const std::size_t end = bytes.find_first_of("\a\x1b", i + 2);
            if (end == std::string_view::npos) {
                ADD_FAILURE() << "unterminated OSC";
                return bytes.size();
            }
            operatingSystemCommand(std::string(bytes.substr(i + 2, end - i - 2)));
            if (bytes[end] == '\a') {
                return end + 1;
            }
            EXPECT_EQ(bytes.substr(end, 2), "\x1b\\");
            return end + 2;
        }
        ADD_FAILURE() << "unknown escape " << bytes[i + 1];
        return i + 2;
    }

    void operatingSystemCommand(const std::string& text) {
        const auto setColor = [&](std::optional<std::uint32_t>& color, const std::string& value) {
            if (value == "?") {
                // The whole text is the key, which keeps questions about the foreground and the
                // background apart.
                ++queries[text];
            } else if (value.starts_with('#') && value.size() == 7) {
                color = static_cast<std::uint32_t>(std::stoul(value.substr(1), nullptr, 16));
            } else {
                // Other forms, such as rgb:ffff/0000/0000, are kept for the test to look at and
                // leave the modelled colour as it was.
                colorTextsSet.push_back(value);
            }
        };
        if (text.starts_with("10;")) {
            setColor(defaultForeground, text.substr(3));
        } else if (text.starts_with("11;")) {
            setColor(defaultBackground, text.substr(3));
        } else if (text == "110") {
            defaultForeground.reset();
        } else if (text == "111") {
            defaultBackground.reset();
        } else {
            ADD_FAILURE() << "unknown OSC " << text;
        }
    }

    void controlSequence(const std::string& marker, const std::vector<int>& p,
                         const std::string& intermediate, char final) {
        // A number that is missing and one that is 0 both give the fallback, so Esc [ H and Esc [
        // 0;0H both go to the top left corner.
        const auto parameter = [&](std::size_t k, int fallback) {
            return k < p.size() && p[k] != 0 ? p[k] : fallback;
        };
        // A colour change (final 'm') keeps the mark of a filled last column; any other control
        // sequence clears it.
        lastColumnWritten_ = lastColumnWritten_ && final == 'm';
        if (marker == "?" && (final == 'h' || final == 'l')) {
            const bool on = final == 'h';
            // Only the first number is looked at, so each mode needs a sequence of its own.
            switch (parameter(0, 0)) {
                case 1049:
                    alternateScreen = on;
                    if (on) {
                        // Entering starts with a blank alternate screen. The main one is left
                        // alone, so its contents are back in view on leaving. The cursor is
                        // neither saved nor moved.
                        alternate_ = cellsOf(U' ');
                    }
                    break;
                case 25:
                    cursorVisible = on;
                    break;
                case 7:
                    autowrap = on;
                    break;
                case 2026:
                    frameDepth += on ? 1 : -1;
                    frames += on ? 1 : 0;
                    break;
                default:
                    ADD_FAILURE() << "unknown private mode " << parameter(0, 0);
            }
        } else if (marker == "?" && final == 'u') {
            ++queries["kitty"];
        } else if (marker == "?" && final == 'c') {
            linuxCursor = parameter(0, 0);
        } else if (marker == ">" && final == 'u') {
            ++kittyPushes;
        } else if (marker == "<" && final == 'u') {
            ++kittyPops;
        } else if (!marker.empty()) {
            ADD_FAILURE() << "unknown sequence " << marker << final;
        } else if (intermediate == " " && final == 'q') {
            cursorShape = parameter(0, 0);
        } else if (!intermediate.empty()) {
            ADD_FAILURE() << "unknown intermediate " << intermediate << final;
        } else if (final == 'H') {
            // The row comes first: Esc [ 5;9H sets cursorY to 4 and cursorX to 8.
            cursorY = parameter(0, 1) - 1;
            cursorX = parameter(1, 1) - 1;
            EXPECT_TRUE(cursorX < columns_ && cursorY < rows_) << "cursor moved off the screen";
        } else if (final == 'G') {
            cursorX = parameter(0, 1) - 1;
            EXPECT_LT(cursorX, columns_) << "cursor moved off the screen";
        } else if (final == 'J') {
            // Clearing the whole screen is the one form of erasing accepted.
            EXPECT_EQ(parameter(0, 0), 2);
            for (FakeCell& cell : screen()) {
                // Cleared cells take the pen's current background, not the default one, so a
                // colour set before the clearing fills the screen. The cursor stays put.
                cell = FakeCell{U' ', DEFAULT_INK, pen_.background};
            }
        } else if (final == 'm') {
            graphicRendition(p);
        } else if (final == 'c') {
            // Sequences with a marker were dealt with above, so this is the plain Esc [ c and not
            // the Linux cursor setting Esc [ ? c.
            ++queries["DA1"];
        } else {
            ADD_FAILURE() << "unknown sequence " << final;
        }
    }

    void graphicRendition(std::vector<int> p) {
        // Esc [ m without numbers means the same as Esc [ 0 m, a full reset. The list is taken by
        // value so that the 0 can be added.
        if (p.empty()) {
            p.push_back(0);
        }
        for (std::size_t k = 0; k < p.size(); ++k) {
            const int code = p[k];
            // Reads the colour after 38 or 48 and moves the loop's own k to its last number, so
            // the loop goes on with the next code. For 38;2;255;128;0 the colour is 0xFF8000 and k
            // moves by 4; for 38;5;n it moves by 2. at() throws if the sequence stops short.
            const auto extended = [&]() {
                if (p.at(k + 1) == 5) {
                    k += 2;
                    return indexColor(static_cast<std::uint32_t>(p.at(k)));
                }
                EXPECT_EQ(p.at(k + 1), 2);
                const auto rgb = static_cast<std::uint32_t>((p.at(k + 2) << 16) |
                                                            (p.at(k + 3) << 8) | p.at(k + 4));
                k += 4;
                return rgbColor(rgb);
            };
            if (code == 0) {
                // Resets blink along with both colours.
                pen_ = FakeCell{};
            } else if (code == 5 || code == 25) {
                pen_.blink = code == 5;
            } else if (code == 39) {
                pen_.foreground = DEFAULT_INK;
            } else if (code == 49) {
                pen_.background = DEFAULT_INK;
            } else if (code >= 30 && code <= 37) {
                pen_.foreground = indexColor(static_cast<std::uint32_t>(code - 30));
            } else if (code >= 90 && code <= 97) {
                // The bright colours follow the eight plain ones: 91 becomes palette entry 9.
                pen_.foreground = indexColor(static_cast<std::uint32_t>(code - 90 + 8));
            } else if (code >= 40 && code <= 47) {
                pen_.background = indexColor(static_cast<std::uint32_t>(code - 40));
            } else if (code >= 100 && code <= 107) {
                pen_.background = indexColor(static_cast<std::uint32_t>(code - 100 + 8));
            } else if (code == 38) {
                pen_.foreground = extended();
            } else if (code == 48) {
                pen_.background = extended();
            } else {
                ADD_FAILURE() << "unknown SGR " << code;
            }
        }
    }

    // The sizes must be declared before the screens: members are initialised in this order, and
    // cellsOf() reads both sizes while building main_ and alternate_.
    int columns_;
    int rows_;
    std::vector<FakeCell> main_;
    std::vector<FakeCell> alternate_;
    FakeCell pen_{};
    bool lastColumnWritten_ = false;
};

}  // namespace vantorel::testing
