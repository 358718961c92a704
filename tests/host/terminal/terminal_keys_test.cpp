/*
 * Feeds byte strings to decodeTerminalInput and compares the events it gives with the key presses
 * of a PC keyboard. Many tests are tables handed to expectCases, which drains each string through
 * decodeAll: decode one event, drop the consumed bytes, go on until nothing is left or the decoder
 * asks for more. The age of the bytes and the DecoderOptions are arguments of each call, so
 * timeouts are tested without a clock. Tests about waiting and consumed counts call the decoder
 * directly. The keyboard tests near the end build their bytes from the PC key cases in the support
 * header.
 */
#include "host/terminal/terminal_keys.hpp"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "support/pc_key_cases.hpp"

namespace vantorel {

// NOLINTNEXTLINE(readability-identifier-naming): the name GoogleTest looks for
void PrintTo(const TerminalEvent& event, std::ostream* os) {
    // This function stands outside the anonymous namespace below because argument-dependent
    // lookup, by which GoogleTest finds it, would not see it there. Without it a failed comparison
    // would fall back to GoogleTest's generic output for the event.
    switch (event.kind) {
        case TerminalEvent::Kind::KEY:
            switch (event.key.kind) {
                // The int{} makes the stream print a number. An eight-bit code streamed as it is
                // would go out as a raw character, which for a code such as 3 is an invisible
                // control byte.
                case KeyPress::Kind::CHARACTER:
                    *os << "character " << int{event.key.code};
                    return;
                case KeyPress::Kind::EXTENDED:
                    *os << "extended " << int{event.key.code};
                    return;
                case KeyPress::Kind::BREAK:
                    *os << "Ctrl-Break";
                    return;
            }
            // Keeps a key kind that has no case above from falling through into the UNMAPPABLE
            // branch.
            return;
        case TerminalEvent::Kind::UNMAPPABLE:
            *os << "unmappable";
            return;
        // The colour is printed in hex, so 0xFF8000 reads ff8000. The stream is shared with the
        // rest of the failure message, so it has to be set back to decimal afterwards.
        case TerminalEvent::Kind::COLOR_REPLY:
            *os << "colour " << event.colorNumber << " " << event.colorText << " " << std::hex
                << event.rgb << std::dec;
            return;
        case TerminalEvent::Kind::DEVICE_ATTRIBUTES:
            *os << "device attributes";
            return;
        case TerminalEvent::Kind::KITTY_FLAGS:
            *os << "kitty flags " << event.kittyFlags;
            return;
        case TerminalEvent::Kind::CURSOR_POSITION:
            *os << "cursor at " << event.row << ";" << event.column;
            return;
        case TerminalEvent::Kind::IGNORED:
            *os << "ignored";
            return;
    }
}

namespace {

using namespace std::string_literals;
using Kind = TerminalEvent::Kind;

// The bytes have only just come, so an unfinished sequence still waits for its rest.
constexpr int NOW = 0;
// The first moment at which the wait is over: the timeout test expects LATE - 1 to wait still and
// LATE to give a key.
constexpr int LATE = ESC_TIMEOUT_MS;

// Like the other builders here, it starts from a default event and sets the kind and the fields
// that belong to it, leaving the rest at their defaults.
TerminalEvent chr(std::uint8_t code) {
    TerminalEvent event;
    event.kind = Kind::KEY;
    event.key = characterKey(code);
    return event;
}

TerminalEvent ext(std::uint8_t scanCode) {
    TerminalEvent event;
    event.kind = Kind::KEY;
    event.key = extendedKey(scanCode);
    return event;
}

TerminalEvent only(Kind kind) {
    TerminalEvent event;
    event.kind = kind;
    return event;
}

TerminalEvent ctrlBreak() {
    TerminalEvent event;
    event.kind = Kind::KEY;
    event.key = BREAK_KEY;
    return event;
}

// The text is the part of the reply after the colour number, prefix and letter case kept, and rgb
// is the same colour as 0xRRGGBB: "rgb:1a/2B/3c" goes with 0x1A2B3C.
TerminalEvent colorReply(int number, const char* text, std::uint32_t rgb) {
    TerminalEvent event = only(Kind::COLOR_REPLY);
    event.colorNumber = number;
    event.colorText = text;
    event.rgb = rgb;
    return event;
}

// Colour 11 is the number xterm's protocol uses for the background; 10 is the foreground.
TerminalEvent background(const char* text, std::uint32_t rgb) {
    return colorReply(11, text, rgb);
}

TerminalEvent cursorAt(int row, int column) {
    TerminalEvent event = only(Kind::CURSOR_POSITION);
    event.row = row;
    event.column = column;
    return event;
}

TerminalEvent kittyFlags(int flags) {
    TerminalEvent event = only(Kind::KITTY_FLAGS);
    event.kittyFlags = flags;
    return event;
}

const TerminalEvent UNMAPPABLE = only(Kind::UNMAPPABLE);
// Stands for bytes that were taken but give no key. It is still an event, which lets decodeAll
// tell such bytes from a sequence that is waiting for more.
const TerminalEvent IGNORED = only(Kind::IGNORED);
const TerminalEvent ESC_KEY = chr(27);

// Callers pass the capital even where the bytes hold a small letter, because ESC a and ESC A are
// both expected to give the same scan code.
std::uint8_t alt(char upperLetter) {
    return altLetterScanCode(upperLetter);
}

// Decodes everything in `bytes` as one read that has waited `sinceMs`, the
// way a host drains its buffer. Stops when the decoder asks for more.
std::vector<TerminalEvent> decodeAll(const std::string& bytes, int sinceMs = NOW,
                                     const DecoderOptions& options = {}) {
    std::vector<TerminalEvent> events;
    // A view into the caller's string, which outlives the loop. Dropping the consumed front makes
    // each call start at the first unread byte.
    std::string_view rest = bytes;
    while (!rest.empty()) {
        // The same age goes to each step, so with LATE the bytes "a ESC" give both a and Esc in
        // one drain, while with NOW only a comes out.
        const DecodeStep step = decodeTerminalInput(rest, sinceMs, options);
        if (step.needMore) {
            // A waiting decoder must take nothing and report nothing, since the host will offer
            // the same bytes again with more behind them.
            EXPECT_EQ(step.consumed, 0U);
            EXPECT_FALSE(step.event.has_value());
            break;
        }
        EXPECT_GT(step.consumed, 0U);
        EXPECT_LE(step.consumed, rest.size());
        // The EXPECT lines above record a failure but do not stop. This check does: a count of
        // zero would loop forever, a count past the end would make remove_prefix undefined, and a
        // missing event must not be dereferenced.
        if (step.consumed == 0 || step.consumed > rest.size() || !step.event) {
            ADD_FAILURE() << "no progress";
            break;
        }
        events.push_back(*step.event);
        rest.remove_prefix(step.consumed);
    }
    return events;
}

// Makes the bytes readable in a failure message: ESC [ A is shown as "ESC [A", and byte 0xC3 as
// \xc3.
std::string escaped(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        // Plain char may be signed, and then 0xC3 would be negative: it would pass for a control
        // byte below 0x20 and give a negative index into HEX.
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x1B) {
            text += "ESC ";
        } else if (b < 0x20 || b >= 0x7F) {
            constexpr const char* HEX = "0123456789abcdef";
            text += "\\x";
            // The high half comes first: 0xC3 >> 4 is 12, which picks c, and 0xC3 & 0xF is 3.
            text += HEX[b >> 4];
            text += HEX[b & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

// The bytes are a std::string so that they can hold a zero byte. The expected events cover the
// drain up to the point where the decoder waits, so an unfinished tail adds nothing to the list.
struct Case {
    std::string bytes;
    std::vector<TerminalEvent> expected;
};

void expectCases(const std::vector<Case>& cases, int sinceMs = NOW,
                 const DecoderOptions& options = {}) {
    for (const Case& c : cases) {
        // Comparing whole lists also catches surplus, missing and reordered events. EXPECT rather
        // than ASSERT lets the remaining rows run after a failure.
        EXPECT_EQ(decodeAll(c.bytes, sinceMs, options), c.expected) << escaped(c.bytes);
    }
}

TEST(TerminalKeysTest, PlainBytesAreCharactersOfThePcModel) {
    // Bytes 0x7F and 0x08 both give character 8, whereas carriage return and line feed stay apart
    // as 13 and 10. The zero byte needs the s suffix: as a plain literal it would end the string
    // at once and leave nothing to decode.
    expectCases({
        {"a", {chr('a')}},
        {"Z", {chr('Z')}},
        {" ", {chr(' ')}},
        {"~", {chr('~')}},
        {"\r", {chr(13)}},
        {"\n", {chr(10)}},
        {"\t", {chr(9)}},
        {"\x7f", {chr(8)}},
        {"\x08", {chr(8)}},
        {"\x03", {chr(3)}},
        {"\x1a", {chr(26)}},
        {"\x1c", {chr(28)}},
        {"\x1d", {chr(29)}},
        {"\x01", {chr(1)}},
        {"\0"s, {ext(scan::CTRL_2)}},
        {"ab\r", {chr('a'), chr('b'), chr(13)}},
    });
}

// The same key in every form and with every modifier the PC distinguishes:
// Alt wins over Ctrl, Ctrl over Shift.
TEST(TerminalKeysTest, FunctionKeysWithModifiers) {
    // The numbers skip 16, so a key's place in this list gives its scan code, not the number minus
    // 11. For 17, the sixth entry, the offset is 5, which is F6; 17 - 11 would give 6 and so F7.
    const std::vector<int> tildeNumbers = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21};
    for (std::size_t i = 0; i < tildeNumbers.size(); ++i) {
        const std::string n = std::to_string(tildeNumbers[i]);
        const auto offset = static_cast<std::uint8_t>(i);
        // The combined parameters show which modifier wins. 6 is 1 + Shift 1 + Ctrl 4 and gives
        // the Ctrl code, while 4, 7 and 8 all contain Alt's 2 and give the Alt code. A parameter
        // of 1 means no modifier and must equal leaving it out.
        expectCases({
            {"\x1b[" + n + "~", {ext(scan::F1 + offset)}},
            {"\x1b[" + n + ";1~", {ext(scan::F1 + offset)}},
            {"\x1b[" + n + ";2~", {ext(scan::SHIFT_F1 + offset)}},
            {"\x1b[" + n + ";5~", {ext(scan::CTRL_F1 + offset)}},
            {"\x1b[" + n + ";3~", {ext(scan::ALT_F1 + offset)}},
            {"\x1b[" + n + ";6~", {ext(scan::CTRL_F1 + offset)}},
            {"\x1b[" + n + ";4~", {ext(scan::ALT_F1 + offset)}},
            {"\x1b[" + n + ";7~", {ext(scan::ALT_F1 + offset)}},
            {"\x1b[" + n + ";8~", {ext(scan::ALT_F1 + offset)}},
        });
    }
    // F1 to F4 also come with the final letters P to S, either after ESC O or as CSI 1;modifier,
    // and some terminals put the modifier straight after the O. F11 and F12 have scan codes named
    // on their own instead of F1 + 10 and F1 + 11, so they do not fit the loop above.
    expectCases({
        {"\x1bOP", {ext(scan::F1)}},
        {"\x1bOQ", {ext(scan::F1 + 1)}},
        {"\x1bOR", {ext(scan::F1 + 2)}},
        {"\x1bOS", {ext(scan::F1 + 3)}},
        {"\x1b[1;2P", {ext(scan::SHIFT_F1)}},
        {"\x1b[1;3P", {ext(scan::ALT_F1)}},
        {"\x1b[1;5P", {ext(scan::CTRL_F1)}},
        {"\x1b[1;5Q", {ext(scan::CTRL_F1 + 1)}},
        {"\x1b[1;3S", {ext(scan::ALT_F1 + 3)}},
        {"\x1bO2P", {ext(scan::SHIFT_F1)}},
        {"\x1bO5S", {ext(scan::CTRL_F1 + 3)}},
        {"\x1b[15;3~", {ext(scan::ALT_F1 + 4)}},
        {"\x1b[23~", {ext(scan::F11)}},
        {"\x1b[23;2~", {ext(scan::SHIFT_F11)}},
        {"\x1b[23;5~", {ext(scan::CTRL_F11)}},
        {"\x1b[23;3~", {ext(scan::ALT_F11)}},
        {"\x1b[24~", {ext(scan::F12)}},
        {"\x1b[24;2~", {ext(scan::SHIFT_F12)}},
        {"\x1b[24;5~", {ext(scan::CTRL_F12)}},
        {"\x1b[24;3~", {ext(scan::ALT_F12)}},
        {"\x1b[24;7~", {ext(scan::ALT_F12)}},
    });
}

TEST(TerminalKeysTest, CursorKeysWithModifiers) {
    // Shift alone leaves these keys unchanged, as CSI 1;2D is still Left. Home and End have
    // several spellings that must agree. Most keypad letters after ESC O lie 0x40 above the
    // character they give: x is 0x78 and gives 8 (0x38), M is 0x4D and gives 13. X, which gives
    // the equals sign, does not follow that rule.
    expectCases({
        {"\x1b[A", {ext(scan::UP)}},
        {"\x1b[B", {ext(scan::DOWN)}},
        {"\x1b[C", {ext(scan::RIGHT)}},
        {"\x1b[D", {ext(scan::LEFT)}},
        {"\x1bOA", {ext(scan::UP)}},
        {"\x1bOD", {ext(scan::LEFT)}},
        {"\x1b[H", {ext(scan::HOME)}},
        {"\x1b[F", {ext(scan::END)}},
        {"\x1bOH", {ext(scan::HOME)}},
        {"\x1bOF", {ext(scan::END)}},
        {"\x1b[1~", {ext(scan::HOME)}},
        {"\x1b[7~", {ext(scan::HOME)}},
        {"\x1b[4~", {ext(scan::END)}},
        {"\x1b[8~", {ext(scan::END)}},
        {"\x1b[2~", {ext(scan::INSERT)}},
        {"\x1b[3~", {ext(scan::DELETE)}},
        {"\x1b[5~", {ext(scan::PAGE_UP)}},
        {"\x1b[6~", {ext(scan::PAGE_DOWN)}},
        // Left
        {"\x1b[1;2D", {ext(scan::LEFT)}},
        {"\x1b[1;3D", {ext(155)}},  // Alt-Left: a code the console drops
        {"\x1b[1;5D", {ext(scan::CTRL_LEFT)}},
        {"\x1b[1;7D", {ext(155)}},  // Alt before Ctrl
        {"\x1b[1;5C", {ext(scan::CTRL_RIGHT)}},
        {"\x1bO5D", {ext(scan::CTRL_LEFT)}},
        // Home and End
        {"\x1b[1;2H", {ext(scan::HOME)}},
        {"\x1b[1;3H", {ext(151)}},
        {"\x1b[1;5H", {ext(scan::CTRL_HOME)}},
        {"\x1bO5H", {ext(scan::CTRL_HOME)}},
        {"\x1b[1;5~", {ext(scan::CTRL_HOME)}},
        {"\x1b[1;5F", {ext(scan::CTRL_END)}},
        {"\x1b[4;5~", {ext(scan::CTRL_END)}},
        // Page Up and Down
        {"\x1b[5;2~", {ext(scan::PAGE_UP)}},
        {"\x1b[5;3~", {ext(153)}},
        {"\x1b[5;5~", {ext(scan::CTRL_PAGE_UP)}},
        {"\x1b[6;5~", {ext(scan::CTRL_PAGE_DOWN)}},
        // The enhanced keyboard's codes, which the console drops
        {"\x1b[1;5A", {ext(141)}},
        {"\x1b[1;5B", {ext(145)}},
        {"\x1b[1;2A", {ext(scan::UP)}},
        {"\x1b[2;5~", {ext(146)}},
        {"\x1b[3;5~", {ext(147)}},
        {"\x1b[Z", {ext(scan::SHIFT_TAB)}},
        // The keypad in application mode
        {"\x1bOM", {chr(13)}},
        {"\x1bOx", {chr('8')}},
        {"\x1bOp", {chr('0')}},
        {"\x1bOk", {chr('+')}},
        {"\x1bOX", {chr('=')}},
    });
}

TEST(TerminalKeysTest, LinuxConsoleForms) {
    // After CSI a second [ could itself end a sequence, so the decoder has to look one letter
    // further. Only A to E belong to this form: with F, the three bytes ESC [ [ become one ignored
    // event and F is read as a character. The numbers for the shifted keys have gaps at 27 and 30,
    // so 28 gives offset 4 and 31 gives offset 6.
    const std::vector<Case> common = {
        {"\x1b[[A", {ext(scan::F1)}},
        {"\x1b[[B", {ext(scan::F1 + 1)}},
        {"\x1b[[C", {ext(scan::F1 + 2)}},
        {"\x1b[[D", {ext(scan::F1 + 3)}},
        {"\x1b[[E", {ext(scan::F1 + 4)}},
        {"\x1b[17~", {ext(scan::F1 + 5)}},
        {"\x1b[1~", {ext(scan::HOME)}},
        {"\x1b[4~", {ext(scan::END)}},
        // Shift-F3..Shift-F10
        {"\x1b[25~", {ext(scan::SHIFT_F1 + 2)}},
        {"\x1b[26~", {ext(scan::SHIFT_F1 + 3)}},
        {"\x1b[28~", {ext(scan::SHIFT_F1 + 4)}},
        {"\x1b[29~", {ext(scan::SHIFT_F1 + 5)}},
        {"\x1b[31~", {ext(scan::SHIFT_F1 + 6)}},
        {"\x1b[34~", {ext(scan::SHIFT_F1 + 9)}},
        {"\x1b[[Fx", {IGNORED, chr('F'), chr('x')}},
    };
    DecoderOptions linux;
    linux.linuxConsole = true;
    // These forms must decode alike with and without the option; CSI P below is where the two
    // part.
    expectCases(common);
    expectCases(common, NOW, linux);
    // The console's Pause key is CSI P, which elsewhere is F1.
    EXPECT_EQ(decodeAll("\x1b[P", NOW, linux), std::vector{IGNORED});
    EXPECT_EQ(decodeAll("\x1b[P"), std::vector{ext(scan::F1)});
}

TEST(TerminalKeysTest, AltKeysAsEscPrefix) {
    // Some literals are split because a hex escape swallows each hex digit after it: "\x1ba" would
    // be a single escape, while "\x1bz" ends by itself before the z. The digits follow the
    // keyboard's top row, not their value, so 1 is ALT_1 + 0, 9 is + 8, 0 is + 9 and the minus
    // sign is + 10.
    expectCases({
        {"\x1b"
         "a",
         {ext(alt('A'))}},
        {"\x1b"
         "A",
         {ext(alt('A'))}},
        {"\x1bz", {ext(alt('Z'))}},
        {"\x1bq", {ext(alt('Q'))}},
        {"\x1b"
         "1",
         {ext(scan::ALT_1)}},
        {"\x1b"
         "9",
         {ext(scan::ALT_1 + 8)}},
        {"\x1b"
         "0",
         {ext(scan::ALT_1 + 9)}},
        {"\x1b-", {ext(scan::ALT_1 + 10)}},
        {"\x1b=", {ext(scan::ALT_EQUALS)}},
        // No Alt meaning: Esc, then the byte
        {"\x1b;", {ESC_KEY, chr(';')}},
        {"\x1b\r", {ESC_KEY, chr(13)}},
        {"\x1b\x7f", {ESC_KEY, chr(8)}},
        {"\x1b ", {ESC_KEY, chr(' ')}},
        {"\x1b\x1b", {ESC_KEY}},  // the second waits for what follows it
        {"\x1b\x1b[A", {ESC_KEY, ext(scan::UP)}},
        {"\x1b]x", {ESC_KEY, chr(']'), chr('x')}},
        // O and P start sequences only when a sequence can follow
        {"\x1bO!", {ext(alt('O')), chr('!')}},
        {"\x1bO\r", {ext(alt('O')), chr(13)}},
        {"\x1bO\x1b"
         "a",
         {ext(alt('O')), ext(alt('A'))}},
        {"\x1bPa", {ext(alt('P')), chr('a')}},
    });
}

TEST(TerminalKeysTest, EscWaitsForTheTimeout) {
    struct TimedCase {
        std::string bytes;
        int sinceMs;
        std::vector<TerminalEvent> expected;  // empty: the decoder waits
    };
    // What a fragment becomes at the timeout depends on how far it got. ESC, ESC [ and ESC O can
    // be typed by hand, so they turn into keys; ESC [ 1 ; cannot, so it is dropped whole as one
    // ignored event instead of leaking digits as characters. The colour reply ending in ESC has to
    // wait as well, because that ESC may be the first half of the terminator ESC \.
    const std::vector<TimedCase> cases = {
        {"\x1b", 0, {}},
        {"\x1b", LATE - 1, {}},
        {"\x1b", LATE, {ESC_KEY}},
        {"\x1b", LATE + 1000, {ESC_KEY}},
        {"\x1b[", 10, {}},
        {"\x1b[", LATE, {ESC_KEY, chr('[')}},
        {"\x1b[A", 0, {ext(scan::UP)}},
        {"\x1bO", 10, {}},
        {"\x1bO", LATE, {ext(alt('O'))}},
        {"\x1bP", LATE, {ext(alt('P'))}},
        {"\x1b]", LATE, {ESC_KEY, chr(']')}},
        // A fragment of a longer sequence holds no key
        {"\x1b[1;", 10, {}},
        {"\x1b[1;", LATE, {IGNORED}},
        {"\x1b[[", LATE, {IGNORED}},
        {"\x1bO5", LATE, {IGNORED}},
        {"\x1b]11;rgb:00", 10, {}},
        {"\x1b]11;rgb:00", LATE, {IGNORED}},
        {"\x1bP>|term", LATE, {IGNORED}},
        {"\x1b]11;rgb:0/0/0\x1b", 10, {}},
        {"a\x1b", 0, {chr('a')}},
        {"a\x1b", LATE, {chr('a'), ESC_KEY}},
    };
    for (const TimedCase& c : cases) {
        EXPECT_EQ(decodeAll(c.bytes, c.sinceMs), c.expected)
            << escaped(c.bytes) << " after " << c.sinceMs << " ms";
    }
}

TEST(TerminalKeysTest, SplitReadGivesTheSameKeyAsOneRead) {
    // Ctrl-F5: 15 is the fifth function key number, hence offset 4, and 5 is the parameter for
    // Ctrl.
    const std::string whole = "\x1b[15;5~";
    for (std::size_t split = 1; split < whole.size(); ++split) {
        const DecodeStep first = decodeTerminalInput(whole.substr(0, split), 10, {});
        EXPECT_TRUE(first.needMore) << split;
        EXPECT_EQ(first.consumed, 0U);
        // The first call consumed nothing, so the host still holds the early bytes and passes the
        // whole sequence from its start. No part of the key may depend on the decoder remembering
        // the first call.
        const DecodeStep second = decodeTerminalInput(whole, 20, {});
        EXPECT_EQ(second.consumed, whole.size());
        EXPECT_EQ(second.event, ext(scan::CTRL_F1 + 4));
    }
}

TEST(TerminalKeysTest, KittyKeyReports) {
    DecoderOptions kitty;
    kitty.kittyProtocol = true;
    // The number before u is a code point, with the modifiers after the semicolon. 99;5 is c with
    // Ctrl and gives 3; 97;2 is a with Shift and gives A. 233 is é, which is 130 in the PC's
    // character set, while 8364 has no place there. A colon adds a subfield: in 97:65 the shifted
    // key, in 3:3 the event type. Keypad digits run from 57399 for 0 to 57408 for 9. The ending
    // matters too: 13 before u is Enter, but 13 before ~ is F3.
    expectCases(
        {
            {"\x1b[27u", {ESC_KEY}},
            {"\x1b[27u\x1b[27u", {ESC_KEY, ESC_KEY}},
            {"\x1b[99;5u", {chr(3)}},
            {"\x1b[99;6u", {chr(3)}},
            {"\x1b[122;5u", {chr(26)}},
            {"\x1b[97;3u", {ext(alt('A'))}},
            {"\x1b[97;7u", {ext(alt('A'))}},
            {"\x1b[97;4u", {ext(alt('A'))}},
            {"\x1b[97:65;4u", {ext(alt('A'))}},
            {"\x1b[97;2u", {chr('A')}},
            {"\x1b[97u", {chr('a')}},
            {"\x1b[49;3u", {ext(scan::ALT_1)}},
            {"\x1b[61;3u", {ext(scan::ALT_EQUALS)}},
            {"\x1b[50;5u", {ext(scan::CTRL_2)}},
            {"\x1b[91;5u", {chr(27)}},
            {"\x1b[92;5u", {chr(28)}},
            {"\x1b[93;5u", {chr(29)}},
            {"\x1b[59;5u", {chr(';')}},  // Ctrl has no meaning here
            {"\x1b[32;5u", {chr(' ')}},
            {"\x1b[13u", {chr(13)}},
            {"\x1b[13;5u", {chr(10)}},
            {"\x1b[13;3u", {IGNORED}},  // Alt+Enter gives nothing
            {"\x1b[9u", {chr(9)}},
            {"\x1b[9;2u", {ext(scan::SHIFT_TAB)}},
            {"\x1b[127u", {chr(8)}},
            {"\x1b[127;5u", {chr(127)}},
            {"\x1b[233u", {chr(130)}},
            {"\x1b[233;3u", {chr(130)}},
            {"\x1b[8364u", {UNMAPPABLE}},
            {"\x1b[0u", {IGNORED}},
            {"\x1b[55296u", {IGNORED}},  // a surrogate
            // Event types: a repeat is a press, a release is nothing
            {"\x1b[97;3:2u", {ext(alt('A'))}},
            {"\x1b[97;3:3u", {IGNORED}},
            {"\x1b[1;5:3D", {IGNORED}},
            {"\x1b[5;1:3~", {IGNORED}},
            // Functional keys
            {"\x1b[57362;5u", {ctrlBreak()}},
            {"\x1b[57362;7u", {ctrlBreak()}},
            {"\x1b[57359;5u", {ctrlBreak()}},
            {"\x1b[57362u", {IGNORED}},
            {"\x1b[57359u", {IGNORED}},
            {"\x1b[57361;5u", {ext(scan::CTRL_PRTSC)}},
            {"\x1b[57361u", {IGNORED}},
            {"\x1b[57399u", {chr('0')}},
            {"\x1b[57408u", {chr('9')}},
            {"\x1b[57409u", {chr('.')}},
            {"\x1b[57413u", {chr('+')}},
            {"\x1b[57414u", {chr(13)}},
            {"\x1b[57416u", {chr(',')}},
            {"\x1b[57417u", {ext(scan::LEFT)}},
            {"\x1b[57417;5u", {ext(scan::CTRL_LEFT)}},
            {"\x1b[57423;5u", {ext(scan::CTRL_HOME)}},
            {"\x1b[57426u", {ext(scan::DELETE)}},
            {"\x1b[57427u", {IGNORED}},    // keypad 5
            {"\x1b[57441;2u", {IGNORED}},  // left Shift alone
            {"\x1b[57376u", {IGNORED}},    // F13
            {"\x1b[57358u", {IGNORED}},    // Caps Lock
            // Legacy forms that kitty keeps
            {"\x1b[1;5A", {ext(141)}},
            {"\x1b[1;5D", {ext(scan::CTRL_LEFT)}},
            {"\x1b[1P", {ext(scan::F1)}},
            {"\x1b[1;2P", {ext(scan::SHIFT_F1)}},
            {"\x1b[13~", {ext(scan::F1 + 2)}},
            {"\x1b[13;5~", {ext(scan::CTRL_F1 + 2)}},
            {"\x1b[5;5~", {ext(scan::CTRL_PAGE_UP)}},
        },
        NOW, kitty);
}

TEST(TerminalKeysTest, XtermModifyOtherKeys) {
    // In this form 27 is a fixed marker and the modifier comes before the code: 27;5;99 is Ctrl
    // with c, the same key as 99;5 before u. The last row shows that the u form is understood even
    // when the kitty option is off.
    expectCases({
        {"\x1b[27;5;99~", {chr(3)}},
        {"\x1b[27;3;97~", {ext(alt('A'))}},
        {"\x1b[27;5;13~", {chr(10)}},
        {"\x1b[27;2;9~", {ext(scan::SHIFT_TAB)}},
        {"\x1b[99;5u", {chr(3)}},
    });
}

TEST(TerminalKeysTest, RepliesAreNeverKeys) {
    expectCases({
        {"\x1b]11;rgb:ffff/8080/0000\x07", {background("rgb:ffff/8080/0000", 0xFF8000)}},
        {"\x1b]11;rgb:ffff/8080/0000\x1b\\", {background("rgb:ffff/8080/0000", 0xFF8000)}},
        {"\x1b]11;rgb:1a/2B/3c\x07", {background("rgb:1a/2B/3c", 0x1A2B3C)}},
        {"\x1b]11;rgb:f/8/0\x07", {background("rgb:f/8/0", 0xFF8800)}},
        {"\x1b]11;rgb:fff/800/000\x07", {background("rgb:fff/800/000", 0xFF8000)}},
        {"\x1b]11;rgb:0000/0000/0000\x07", {background("rgb:0000/0000/0000", 0x000000)}},
        {"\x1b]11;rgba:ffff/0000/ffff/8000\x07",
         {background("rgba:ffff/0000/ffff/8000", 0xFF00FF)}},
        {"\x1b]11;rgb:ffff/8080/0000\x07y", {background("rgb:ffff/8080/0000", 0xFF8000), chr('y')}},
        {"y\x1b]11;rgb:0/0/0\x1b\\n", {chr('y'), background("rgb:0/0/0", 0), chr('n')}},
        {"\x1b]10;rgb:ffff/ffff/ffff\x07", {colorReply(10, "rgb:ffff/ffff/ffff", 0xFFFFFF)}},
        {"\x1b]10;rgb:d0d0/d0d0/d0d0\x1b\\", {colorReply(10, "rgb:d0d0/d0d0/d0d0", 0xD0D0D0)}},
        {"\x1b]11;rgb:ffff/8080\x07", {IGNORED}},
        {"\x1b]11;rgb:ffff/8080/0000/0\x07", {IGNORED}},
        {"\x1b]11;rgb:fffff/0/0\x07", {IGNORED}},
        {"\x1b]11;rgb:ff/zz/00\x07", {IGNORED}},
        {"\x1b]11;?\x07", {IGNORED}},
        {"\x1b]11;\x1b\\", {IGNORED}},
        {"\x1b]12;rgb:ffff/ffff/ffff\x07", {IGNORED}},
        {"\x1b]11;rgb:" + std::string(60, 'f') + "/0/0\x07", {IGNORED}},
        {"\x1b]11;rgb:0/0/0\x1b[A", {IGNORED, ext(scan::UP)}},
        {"\x1b[?62;22c", {only(Kind::DEVICE_ATTRIBUTES)}},
        {"\x1b[?1;2c", {only(Kind::DEVICE_ATTRIBUTES)}},
        {"\x1b[>1;10;0c", {IGNORED}},
        {"\x1b[?1u", {kittyFlags(1)}},
        {"\x1b[?0u", {kittyFlags(0)}},
        {"\x1b[?31u", {kittyFlags(31)}},
        {"\x1b[12;40R", {cursorAt(12, 40)}},
        {"\x1b[?1;5R", {cursorAt(1, 5)}},
        {"\x1bP>|xterm(388)\x1b\\q", {IGNORED, chr('q')}},
        {"\x1bP1$r0m\x1b\\", {IGNORED}},
        {"\x1b[?2026;2$y", {IGNORED}},
        {"\x1b[200~hi\x1b[201~", {IGNORED, chr('h'), chr('i'), IGNORED}},
        {"\x1b[I\x1b[O", {IGNORED, IGNORED}},
        {"\x1b[<0;10;5M", {IGNORED}},
        {"\x1b[99~", {IGNORED}},
        {"\x1b[1;5Y", {IGNORED}},
        {"\x1bOE", {IGNORED}},
        {"\x1b[1?2A", {IGNORED}},
    });
}

// xterm's Ctrl-F3 is CSI 1;5R, the same bytes as a cursor report of row 1.
TEST(TerminalKeysTest, CursorReportOnRowOneOnlyWithTheKittyProtocol) {
    DecoderOptions kitty;
    kitty.kittyProtocol = true;
    // With the option off, the second number is read as a modifier, so 5 means Ctrl and 2 means
    // Shift.
    EXPECT_EQ(decodeAll("\x1b[1;5R"), std::vector{ext(scan::CTRL_F1 + 2)});
    EXPECT_EQ(decodeAll("\x1b[1;2R"), std::vector{ext(scan::SHIFT_F1 + 2)});
    EXPECT_EQ(decodeAll("\x1b[R"), std::vector{ext(scan::F1 + 2)});
    // In the kitty protocol F3 arrives as CSI 13~, which frees these bytes to mean row 1, column
    // 5.
    EXPECT_EQ(decodeAll("\x1b[1;5R", NOW, kitty), std::vector{cursorAt(1, 5)});
    // No F3 form starts with 7, so this is a cursor report even with the option off.
    EXPECT_EQ(decodeAll("\x1b[7;1R"), std::vector{cursorAt(7, 1)});
}

TEST(TerminalKeysTest, Utf8Characters) {
    // The number of events shows how much a broken sequence takes. E2 82 is a proper beginning, so
    // both bytes share one event when A interrupts them. C0 can never begin a character, and
    // neither 80 after E0, A0 after ED nor 90 after F4 is allowed, so there each byte is an event
    // of its own. C2 80 is well formed but has no PC character, so it counts once.
    expectCases({
        {"\xc3\xa9", {chr(130)}},
        {"\xc3\xbc", {chr(129)}},
        {"\xe2\x82\xac", {UNMAPPABLE}},
        {"\xf0\x9f\x98\x80", {UNMAPPABLE}},
        {"\xc3\xa9\xe2\x82\xac"
         "a",
         {chr(130), UNMAPPABLE, chr('a')}},
        // Broken sequences: one each, and what follows is kept
        {"\xff"
         "a",
         {UNMAPPABLE, chr('a')}},
        {"\x80\x80", {UNMAPPABLE, UNMAPPABLE}},
        {"\xc3("
         "b",
         {UNMAPPABLE, chr('('), chr('b')}},
        {"\xe2\x82"
         "A",
         {UNMAPPABLE, chr('A')}},
        {"\xc3\x1b[A", {UNMAPPABLE, ext(scan::UP)}},
        {"\xc0\x80", {UNMAPPABLE, UNMAPPABLE}},                  // overlong
        {"\xe0\x80\x80", {UNMAPPABLE, UNMAPPABLE, UNMAPPABLE}},  // overlong
        {"\xed\xa0\x80", {UNMAPPABLE, UNMAPPABLE, UNMAPPABLE}},  // surrogate
        {"\xf4\x90\x80\x80", {UNMAPPABLE, UNMAPPABLE, UNMAPPABLE, UNMAPPABLE}},
        {"\xc2\x80", {UNMAPPABLE}},  // a C1 control
    });
}

TEST(TerminalKeysTest, CutUtf8WaitsThenIsUnmappable) {
    // Each string lacks exactly its last byte, for characters of two, three and four bytes.
    for (const std::string& bytes : {"\xc3"s, "\xe2\x82"s, "\xf0\x9f\x98"s}) {
        const DecodeStep early = decodeTerminalInput(bytes, 10, {});
        EXPECT_TRUE(early.needMore) << escaped(bytes);
        const DecodeStep late = decodeTerminalInput(bytes, LATE, {});
        // Unlike Esc, a cut character holds nothing that could be typed, so the timeout takes the
        // fragment whole and reports it once.
        EXPECT_EQ(late.consumed, bytes.size()) << escaped(bytes);
        EXPECT_EQ(late.event, UNMAPPABLE) << escaped(bytes);
    }
}

TEST(TerminalKeysTest, OverlongSequencesAreDroppedAtTheCap) {
    for (const std::string& introducer : {"\x1b["s, "\x1b]1;"s, "\x1bP1"s}) {
        // One byte short of the cap in total, whatever the introducer's length. The filler is a 1
        // because that is valid inside all three kinds of sequence, so only the length can end it.
        const std::string nearly =
            introducer + std::string(MAX_SEQUENCE_BYTES - 1 - introducer.size(), '1');
        EXPECT_TRUE(decodeTerminalInput(nearly, NOW, {}).needMore) << escaped(introducer);
        const std::string runaway = introducer + std::string(2 * MAX_SEQUENCE_BYTES, '1');
        const DecodeStep step = decodeTerminalInput(runaway, NOW, {});
        EXPECT_FALSE(step.needMore) << escaped(introducer);
        // Exactly the cap is taken although more of the same follows; without a cap, a sequence
        // that never ends would make the host buffer without limit.
        EXPECT_EQ(step.consumed, MAX_SEQUENCE_BYTES) << escaped(introducer);
        EXPECT_EQ(step.event, IGNORED) << escaped(introducer);
    }
    // Two bytes of introducer, MAX_SEQUENCE_BYTES - 3 digits and the ~ add up to exactly the cap.
    // The ~ must go with the rest, or it would be read next as a typed character.
    const std::string longest = "\x1b[" + std::string(MAX_SEQUENCE_BYTES - 3, '1') + "~";
    const DecodeStep step = decodeTerminalInput(longest, NOW, {});
    EXPECT_EQ(step.consumed, MAX_SEQUENCE_BYTES);
    EXPECT_EQ(step.event, IGNORED);
}

TEST(TerminalKeysTest, BytesOutOfPlaceCutASequenceShort) {
    // A byte that cannot belong to the sequence ends it and is then decoded by itself, so Ctrl-C
    // is not swallowed by a half-received sequence. As at the timeout, a bare ESC [ falls back to
    // two keys, while one that already has a parameter is ignored.
    expectCases({
        {"\x1b[1\x1b[A", {IGNORED, ext(scan::UP)}},
        {"\x1b[1;5\x03", {IGNORED, chr(3)}},
        {"\x1b[\x03", {ESC_KEY, chr('['), chr(3)}},
        {"\x1b[\xc3\xa9", {ESC_KEY, chr('['), chr(130)}},
        {"\x1bO5\r", {IGNORED, chr(13)}},
        {"\x1b]11;rgb\x1b"
         "a",
         {IGNORED, ext(alt('A'))}},
    });
}

// --- The PC keyboard's table ------------------------------------------------

// xterm's modifier parameter: 1 + Shift 1, Alt 2, Ctrl 4.
std::string modifierParameter(PcModifier modifier) {
    // Indexed by the modifier's numeric value, so the order must match PcModifier: index 2 gives
    // 5, which is 1 + 4 for Ctrl, and index 3 gives 3, which is 1 + 2 for Alt.
    constexpr std::array<const char*, 4> PARAMETERS = {"1", "2", "5", "3"};
    return PARAMETERS.at(static_cast<std::size_t>(modifier));
}

// The bytes xterm sends for the key (the CSI u report for the keys it sends
// modifiers of only that way).
std::string terminalBytes(PcKeyName key, PcModifier modifier) {
    const std::string m = modifierParameter(modifier);
    const bool alone = modifier == PcModifier::NONE;
    // The modifier has to be the second parameter, so a 1 fills the first place: Home is CSI H,
    // and with Ctrl CSI 1;5H. The std::string around the literal is needed because adding a char
    // to a bare literal would move the pointer.
    const auto letter = [&](char final) {
        return alone ? std::string("\x1b[") + final : "\x1b[1;" + m + final;
    };
    // Here the first parameter is the key itself, so Page Up is CSI 5~ and Ctrl with it CSI 5;5~.
    const auto tilde = [&](int number) {
        return "\x1b[" + std::to_string(number) + (alone ? "" : ";" + m) + "~";
    };
    const auto codePoint = [&](int number) {
        return "\x1b[" + std::to_string(number) + (alone ? "" : ";" + m) + "u";
    };
    // The gaps at 16 and 22 rule out simple counting, hence a table.
    constexpr std::array<int, 8> F5_TO_F12 = {15, 17, 18, 19, 20, 21, 23, 24};
    // The arithmetic below relies on F1 to F12 being the enumeration's first twelve values, from
    // 0. F4 is 3, and P + 3 is S; F5 is 4, and 4 - 4 picks 15 from the table.
    const int index = static_cast<int>(key);
    if (key <= PcKeyName::F4) {
        return alone ? std::string("\x1bO") + static_cast<char>('P' + index)
                     : letter(static_cast<char>('P' + index));
    }
    if (key <= PcKeyName::F12) {
        return tilde(F5_TO_F12.at(static_cast<std::size_t>(index - 4)));
    }
    switch (key) {
        case PcKeyName::HOME:
            return letter('H');
        case PcKeyName::UP:
            return letter('A');
        case PcKeyName::PAGE_UP:
            return tilde(5);
        case PcKeyName::LEFT:
            return letter('D');
        case PcKeyName::RIGHT:
            return letter('C');
        case PcKeyName::END:
            return letter('F');
        case PcKeyName::DOWN:
            return letter('B');
        case PcKeyName::PAGE_DOWN:
            return tilde(6);
        case PcKeyName::INSERT:
            return tilde(2);
        case PcKeyName::DELETE:
            return tilde(3);
        case PcKeyName::ESCAPE:
            return codePoint(27);
        case PcKeyName::BACKSPACE:
            return codePoint(127);
        case PcKeyName::TAB:
            return codePoint(9);
        case PcKeyName::ENTER:
            return codePoint(13);
        case PcKeyName::SPACE:
            return codePoint(32);
        case PcKeyName::PRINT_SCREEN:
            return codePoint(57361);
        // No bytes give no events, while the test below always expects one. A key added to the
        // cases but not here therefore fails instead of passing unnoticed.
        default:
            return {};
    }
}

// A key the PC gives nothing for must still have its bytes consumed, so the expectation is an
// ignored event and not an empty list.
TerminalEvent expectedEvent(const std::optional<KeyPress>& press) {
    if (!press) {
        return IGNORED;
    }
    TerminalEvent event = only(Kind::KEY);
    event.key = *press;
    return event;
}

TEST(TerminalKeysTest, NamedKeysGiveWhatThePcGivesWithEachModifier) {
    for (const testing::PcKeyCase& c : testing::PC_KEY_CASES) {
        for (const PcModifier modifier : testing::PC_MODIFIERS) {
            // The presses are indexed by the same modifier value as the parameters above, so both
            // must keep PcModifier's order. The kitty option stays off here: with it on, the CSI
            // 1;5R built for Ctrl-F3 would be read as a cursor report.
            const std::string bytes = terminalBytes(c.key, modifier);
            EXPECT_EQ(decodeAll(bytes),
                      std::vector{expectedEvent(c.presses.at(static_cast<std::size_t>(modifier)))})
                << testing::describe(c, modifier) << ": " << escaped(bytes);
        }
    }
}

// kitty reports the keypad's keys apart from the grey ones.
TEST(TerminalKeysTest, KeypadKeysGiveWhatThePcGives) {
    constexpr int KITTY_KEYPAD_LEFT = 57417;
    // kitty's order: left, right, up, down, page up, page down, home, end, insert, delete.
    constexpr std::array<PcKeyName, 10> KITTY_ORDER = {
        PcKeyName::LEFT,    PcKeyName::RIGHT,     PcKeyName::UP,   PcKeyName::DOWN,
        PcKeyName::PAGE_UP, PcKeyName::PAGE_DOWN, PcKeyName::HOME, PcKeyName::END,
        PcKeyName::INSERT,  PcKeyName::DELETE};
    DecoderOptions kitty;
    kitty.kittyProtocol = true;
    for (const testing::PcKeypadCase& c : testing::PC_KEYPAD_CASES) {
        int place = 0;
        // The key's place is its distance from Left's code: Home is at 6, so 57417 + 6 = 57423.
        // Should a key be missing from the list, at() throws at the end of the array, so the
        // search cannot run past it.
        while (KITTY_ORDER.at(static_cast<std::size_t>(place)) != c.key) {
            ++place;
        }
        const std::string code = std::to_string(KITTY_KEYPAD_LEFT + place);
        EXPECT_EQ(decodeAll("\x1b[" + code + "u", NOW, kitty), std::vector{expectedEvent(c.alone)})
            << c.name;
        EXPECT_EQ(decodeAll("\x1b[" + code + ";5u", NOW, kitty), std::vector{expectedEvent(c.ctrl)})
            << "ctrl+" << c.name;
        // Alt silences the keypad's keys, whereas the grey Left key with Alt gives extended code
        // 155.
        EXPECT_EQ(decodeAll("\x1b[" + code + ";3u", NOW, kitty), std::vector{IGNORED})
            << "alt+" << c.name;
    }
}

TEST(TerminalKeysTest, EmptyInputWaits) {
    // Even at the timeout there is no byte to turn into a key. The decoder is called directly
    // because decodeAll never calls it for an empty string.
    const DecodeStep step = decodeTerminalInput("", LATE, {});
    EXPECT_TRUE(step.needMore);
    EXPECT_EQ(step.consumed, 0U);
    EXPECT_FALSE(step.event.has_value());
}

}  // namespace
}  // namespace vantorel
