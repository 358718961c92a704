#include "host/terminal/terminal_keys.hpp"

#include <array>

#include "pc/cp437.hpp"
#include "pc/pc_keyboard.hpp"

namespace vantorel {

namespace {

using Byte = unsigned char;
using Kind = TerminalEvent::Kind;

constexpr Byte ESC = 0x1B;
constexpr Byte BEL = 0x07;
constexpr Byte DEL = 0x7F;
constexpr std::uint8_t ESC_CODE = 27;
constexpr std::uint8_t BACKSPACE_CODE = 8;
constexpr std::uint8_t TAB_CODE = 9;
constexpr std::uint8_t ENTER_CODE = 13;

Byte byteAt(std::string_view bytes, std::size_t index) {
    return static_cast<Byte>(bytes[index]);
}

bool isParameterByte(Byte b) {
    return b >= 0x30 && b <= 0x3F;
}
bool isIntermediateByte(Byte b) {
    return b >= 0x20 && b <= 0x2F;
}
bool isFinalByte(Byte b) {
    return b >= 0x40 && b <= 0x7E;
}
bool isDigit(Byte b) {
    return b >= '0' && b <= '9';
}

TerminalEvent eventOf(Kind kind) {
    TerminalEvent event;
    event.kind = kind;
    return event;
}

TerminalEvent keyEvent(KeyPress key) {
    TerminalEvent event;
    event.kind = Kind::KEY;
    event.key = key;
    return event;
}

TerminalEvent characterEvent(std::uint8_t code) {
    return keyEvent(characterKey(code));
}
TerminalEvent extendedEvent(std::uint8_t scanCode) {
    return keyEvent(extendedKey(scanCode));
}

DecodeStep decoded(std::size_t consumed, const TerminalEvent& event) {
    return {consumed, event, false};
}

DecodeStep waitForMore() {
    return {0, std::nullopt, true};
}

DecodeStep escKey() {
    return decoded(1, characterEvent(ESC_CODE));
}

// --- Modifiers -------------------------------------------------------------

// xterm and kitty send 1 + a bit mask: Shift 1, Alt 2, Ctrl 4. Super, Hyper,
// Meta and the lock states have no PC counterpart and are left out.
struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

Modifiers modifiersOf(long parameter) {
    if (parameter < 1) {
        return {};
    }
    const long bits = parameter - 1;
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

PcModifier pcModifierOf(Modifiers modifiers) {
    return pcModifier(modifiers.shift, modifiers.ctrl, modifiers.alt);
}

// --- PC keys with modifiers ------------------------------------------------

// A key the terminal names, and whether its name already holds Shift: the
// Linux console and rxvt send Shift-F3..Shift-F10 as keys of their own
// (xterm calls them F13..F20), and further modifiers still count.
struct NamedKey {
    PcKeyName name;
    bool shifted = false;
};

TerminalEvent pressEvent(const std::optional<KeyPress>& press) {
    return press ? keyEvent(*press) : eventOf(Kind::IGNORED);
}

// What the PC gives for the key; a modified key the PC has no code for is
// not a key at all.
TerminalEvent pcKeyEvent(const NamedKey& key, Modifiers modifiers) {
    modifiers.shift = modifiers.shift || key.shifted;
    return pressEvent(pcKeyPress(key.name, pcModifierOf(modifiers)));
}

NamedKey functionKey(long number) {
    return {functionKeyName(static_cast<int>(number))};
}

NamedKey shiftedFunctionKey(long number) {
    return {functionKeyName(static_cast<int>(number)), true};
}

// Keys named by the number before '~' (VT220, xterm, Linux console).
std::optional<NamedKey> tildeKey(long number) {
    switch (number) {
        case 1:
        case 7:
            return NamedKey{PcKeyName::HOME};
        case 2:
            return NamedKey{PcKeyName::INSERT};
        case 3:
            return NamedKey{PcKeyName::DELETE};
        case 4:
        case 8:
            return NamedKey{PcKeyName::END};
        case 5:
            return NamedKey{PcKeyName::PAGE_UP};
        case 6:
            return NamedKey{PcKeyName::PAGE_DOWN};
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return functionKey(number - 10);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return functionKey(number - 11);
        case 23:
        case 24:
            return functionKey(number - 12);
        case 25:
        case 26:
            return shiftedFunctionKey(number - 22);
        case 28:
        case 29:
            return shiftedFunctionKey(number - 23);
        case 31:
        case 32:
        case 33:
        case 34:
            return shiftedFunctionKey(number - 24);
        default:
            return std::nullopt;
    }
}

// Keys named by the final letter of CSI 1;m X and SS3 X.
std::optional<NamedKey> letterKey(Byte final) {
    switch (final) {
        case 'A':
            return NamedKey{PcKeyName::UP};
        case 'B':
            return NamedKey{PcKeyName::DOWN};
        case 'C':
            return NamedKey{PcKeyName::RIGHT};
        case 'D':
            return NamedKey{PcKeyName::LEFT};
        case 'H':
            return NamedKey{PcKeyName::HOME};
        case 'F':
            return NamedKey{PcKeyName::END};
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return functionKey(final - 'P' + 1);
        default:
            return std::nullopt;
    }
}

// --- Characters with modifiers ---------------------------------------------

// The US key of a character a terminal reports with Ctrl or Alt: letters of
// either case, and the shifted signs terminals send for Ctrl-2, Ctrl-6 and
// Ctrl-minus.
char usKeyOf(char32_t c) {
    if (c >= 'A' && c <= 'Z') {
        return static_cast<char>(c - 'A' + 'a');
    }
    switch (c) {
        case '@':
            return '2';
        case '^':
            return '6';
        case '_':
            return '-';
        default:
            return c < 0x80 ? static_cast<char>(c) : '\0';
    }
}

std::optional<KeyPress> altCharacterKey(char32_t c) {
    if (c == '@' || c == '^' || c == '_') {
        return std::nullopt;  // shifted signs are Ctrl's alone
    }
    return pcChordPress(usKeyOf(c), PcModifier::ALT);
}

std::optional<KeyPress> ctrlCharacterKey(char32_t c) {
    return pcChordPress(usKeyOf(c), PcModifier::CTRL);
}

// The code points of the PC's named keys that type a control character or
// the blank.
std::optional<PcKeyName> namedCodePoint(char32_t c) {
    switch (c) {
        case ESC_CODE:
            return PcKeyName::ESCAPE;
        case ENTER_CODE:
            return PcKeyName::ENTER;
        case BACKSPACE_CODE:
        case DEL:
            return PcKeyName::BACKSPACE;
        case TAB_CODE:
            return PcKeyName::TAB;
        case ' ':
            return PcKeyName::SPACE;
        default:
            return std::nullopt;
    }
}

// A key reported by its Unicode code point and modifiers (kitty CSI u and
// xterm's modifyOtherKeys). With a character the PC has no chord for, the
// modifiers are passed over, as the legacy encodings do.
TerminalEvent codePointEvent(char32_t c, Modifiers modifiers) {
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return eventOf(Kind::IGNORED);
    }
    if (const std::optional<PcKeyName> named = namedCodePoint(c)) {
        return pcKeyEvent({*named}, modifiers);
    }
    if (c >= 0x80) {
        const std::optional<std::uint8_t> code = unicodeToCp437(c);
        if (!code || *code == 0) {
            return eventOf(Kind::UNMAPPABLE);
        }
        return characterEvent(*code);
    }
    if (modifiers.alt) {
        if (const std::optional<KeyPress> key = altCharacterKey(c)) {
            return keyEvent(*key);
        }
    }
    if (modifiers.ctrl) {
        if (const std::optional<KeyPress> key = ctrlCharacterKey(c)) {
            return keyEvent(*key);
        }
    }
    if (modifiers.shift && c >= 'a' && c <= 'z') {
        return characterEvent(static_cast<std::uint8_t>(c - 'a' + 'A'));
    }
    return characterEvent(static_cast<std::uint8_t>(c));
}

// Kitty's functional keys, numbered from the start of the private use area.
constexpr char32_t KITTY_SCROLL_LOCK = 57359;
constexpr char32_t KITTY_PRINT_SCREEN = 57361;
constexpr char32_t KITTY_PAUSE = 57362;
constexpr char32_t KITTY_KEYPAD_0 = 57399;
constexpr char32_t KITTY_KEYPAD_9 = 57408;
constexpr char32_t KITTY_KEYPAD_ENTER = 57414;
constexpr char32_t KITTY_KEYPAD_LEFT = 57417;
constexpr char32_t KITTY_KEYPAD_DELETE = 57426;
constexpr char32_t PRIVATE_USE_FIRST = 0xE000;
constexpr char32_t PRIVATE_USE_LAST = 0xF8FF;

// Keypad keys from KP_DECIMAL to KP_SEPARATOR, as the characters they type.
constexpr std::array<char, 8> KEYPAD_CHARACTERS = {'.', '/', '*', '-', '+', '\r', '=', ','};
// KP_LEFT..KP_DELETE, kitty's keypad keys while they type no digits.
constexpr std::array<PcKeyName, 10> KEYPAD_KEYS = {
    PcKeyName::LEFT,      PcKeyName::RIGHT, PcKeyName::UP,  PcKeyName::DOWN,   PcKeyName::PAGE_UP,
    PcKeyName::PAGE_DOWN, PcKeyName::HOME,  PcKeyName::END, PcKeyName::INSERT, PcKeyName::DELETE};

TerminalEvent functionalKeyEvent(char32_t c, Modifiers modifiers) {
    // Ctrl-Break is Ctrl with Pause, or with Scroll Lock on keyboards that
    // print Break there.
    if (c == KITTY_PAUSE || c == KITTY_SCROLL_LOCK) {
        return modifiers.ctrl ? keyEvent(BREAK_KEY) : eventOf(Kind::IGNORED);
    }
    if (c == KITTY_PRINT_SCREEN) {
        return pcKeyEvent({PcKeyName::PRINT_SCREEN}, modifiers);
    }
    if (c >= KITTY_KEYPAD_0 && c <= KITTY_KEYPAD_9) {
        return characterEvent(static_cast<std::uint8_t>('0' + (c - KITTY_KEYPAD_0)));
    }
    if (c == KITTY_KEYPAD_ENTER) {
        return codePointEvent(ENTER_CODE, modifiers);
    }
    if (c > KITTY_KEYPAD_9 && c < KITTY_KEYPAD_LEFT) {
        return characterEvent(
            static_cast<std::uint8_t>(KEYPAD_CHARACTERS.at(c - KITTY_KEYPAD_9 - 1)));
    }
    if (c >= KITTY_KEYPAD_LEFT && c <= KITTY_KEYPAD_DELETE) {
        return pressEvent(
            pcKeypadPress(KEYPAD_KEYS.at(c - KITTY_KEYPAD_LEFT), pcModifierOf(modifiers)));
    }
    // Lock keys, F13 and beyond, media and the modifier keys themselves.
    return eventOf(Kind::IGNORED);
}

TerminalEvent keyReportEvent(char32_t c, Modifiers modifiers) {
    if (c >= PRIVATE_USE_FIRST && c <= PRIVATE_USE_LAST) {
        return functionalKeyEvent(c, modifiers);
    }
    return codePointEvent(c, modifiers);
}

// --- Control sequence parameters -------------------------------------------

// Parameters "1;5" or kitty's "97:65;4:1": fields split by ';', each with
// sub-fields split by ':'. Empty ones stay missing and take the default.
class Parameters {
public:
    static constexpr std::size_t MAX_FIELDS = 8;
    static constexpr std::size_t MAX_SUBFIELDS = 4;
    static constexpr long MISSING = -1;
    static constexpr long LARGEST = 10'000'000;

    // False when the text holds anything but digits and separators.
    bool parse(std::string_view text) {
        for (auto& field : fields_) {
            field.fill(MISSING);
        }
        fieldCount_ = text.empty() ? 0 : 1;
        std::size_t field = 0;
        std::size_t sub = 0;
        for (const char c : text) {
            if (c == ';') {
                ++field;
                sub = 0;
                ++fieldCount_;
            } else if (c == ':') {
                ++sub;
            } else if (isDigit(static_cast<Byte>(c))) {
                if (field < MAX_FIELDS && sub < MAX_SUBFIELDS) {
                    long& value = fields_.at(field).at(sub);
                    value = value == MISSING ? 0 : value;
                    value = value >= LARGEST ? LARGEST : value * 10 + (c - '0');
                }
            } else {
                return false;
            }
        }
        return true;
    }

    std::size_t count() const { return fieldCount_; }

    long get(std::size_t field, long fallback, std::size_t sub = 0) const {
        if (field >= MAX_FIELDS || sub >= MAX_SUBFIELDS) {
            return fallback;
        }
        const long value = fields_.at(field).at(sub);
        return value == MISSING ? fallback : value;
    }

    // Kitty's event type, the second sub-field of the modifiers: 3 is a release.
    bool isRelease() const { return get(1, 1, 1) == 3; }

private:
    std::array<std::array<long, MAX_SUBFIELDS>, MAX_FIELDS> fields_{};
    std::size_t fieldCount_ = 0;
};

int toInt(long value) {
    return static_cast<int>(value);
}

// Modifiers of CSI 1;m X and SS3 X forms; a lone parameter above 1 is the
// older form that sends the modifier alone (SS3 5 H).
Modifiers letterModifiers(const Parameters& parameters) {
    if (parameters.count() >= 2) {
        return modifiersOf(parameters.get(1, 1));
    }
    return modifiersOf(parameters.get(0, 1));
}

TerminalEvent letterKeyEvent(Byte final, const Parameters& parameters) {
    const std::optional<NamedKey> key = letterKey(final);
    if (!key || parameters.isRelease()) {
        return eventOf(Kind::IGNORED);
    }
    return pcKeyEvent(*key, letterModifiers(parameters));
}

TerminalEvent tildeEvent(const Parameters& parameters) {
    if (parameters.isRelease()) {
        return eventOf(Kind::IGNORED);
    }
    const long number = parameters.get(0, Parameters::MISSING);
    if (number == 27 && parameters.count() >= 3) {
        // xterm modifyOtherKeys: CSI 27 ; modifiers ; code point ~
        return keyReportEvent(static_cast<char32_t>(parameters.get(2, 0)),
                              modifiersOf(parameters.get(1, 1)));
    }
    const std::optional<NamedKey> key = tildeKey(number);
    if (!key) {
        return eventOf(Kind::IGNORED);
    }
    return pcKeyEvent(*key, modifiersOf(parameters.get(1, 1)));
}

TerminalEvent cursorPositionEvent(const Parameters& parameters) {
    TerminalEvent event = eventOf(Kind::CURSOR_POSITION);
    event.row = toInt(parameters.get(0, 1));
    event.column = toInt(parameters.get(1, 1));
    return event;
}

// CSI row ; col R is also xterm's F3 with modifiers (CSI 1 ; m R). A row
// other than 1 can only be a report; on row 1 it is one only when the kitty
// protocol is on, which moves F3 to CSI 13 ~. The host never asks where the
// cursor is.
bool isCursorReport(const Parameters& parameters, const DecoderOptions& options) {
    return parameters.count() == 2 && (options.kittyProtocol || parameters.get(0, 1) != 1);
}

// `body` runs from after "ESC [" up to and including the final byte.
TerminalEvent controlSequenceEvent(std::string_view body, const DecoderOptions& options) {
    const Byte final = byteAt(body, body.size() - 1);
    std::string_view text = body.substr(0, body.size() - 1);
    Byte marker = 0;
    if (!text.empty() && byteAt(text, 0) >= '<' && byteAt(text, 0) <= '?') {
        marker = byteAt(text, 0);
        text.remove_prefix(1);
    }
    Parameters parameters;
    if (!parameters.parse(text)) {
        return eventOf(Kind::IGNORED);  // intermediates, or a marker out of place
    }
    if (marker == '?') {
        if (final == 'c') {
            return eventOf(Kind::DEVICE_ATTRIBUTES);
        }
        if (final == 'u') {
            TerminalEvent event = eventOf(Kind::KITTY_FLAGS);
            event.kittyFlags = toInt(parameters.get(0, 0));
            return event;
        }
        if (final == 'R' && parameters.count() >= 2) {
            return cursorPositionEvent(parameters);  // the DEC form of the report
        }
        return eventOf(Kind::IGNORED);
    }
    if (marker != 0) {
        return eventOf(Kind::IGNORED);
    }
    switch (final) {
        case '~':
            return tildeEvent(parameters);
        case 'u':
            if (parameters.isRelease()) {
                return eventOf(Kind::IGNORED);
            }
            return keyReportEvent(static_cast<char32_t>(parameters.get(0, 0)),
                                  modifiersOf(parameters.get(1, 1)));
        case 'Z':
            return extendedEvent(scan::SHIFT_TAB);
        case 'R':
            if (isCursorReport(parameters, options)) {
                return cursorPositionEvent(parameters);
            }
            return letterKeyEvent(final, parameters);
        case 'P':
            if (options.linuxConsole && parameters.count() == 0) {
                return eventOf(Kind::IGNORED);  // the console's Pause key
            }
            return letterKeyEvent(final, parameters);
        default:
            return letterKeyEvent(final, parameters);
    }
}

// `body` runs from after "ESC O" up to and including the final byte.
TerminalEvent singleShiftEvent(std::string_view body) {
    const Byte final = byteAt(body, body.size() - 1);
    Parameters parameters;
    if (!parameters.parse(body.substr(0, body.size() - 1))) {
        return eventOf(Kind::IGNORED);
    }
    // The keypad in application mode.
    if (final == 'M') {
        return characterEvent(ENTER_CODE);
    }
    if (final == 'X') {
        return characterEvent('=');
    }
    if (final >= 'j' && final <= 'y') {
        return characterEvent(static_cast<std::uint8_t>(final - 0x40));
    }
    return letterKeyEvent(final, parameters);
}

// --- OSC replies -----------------------------------------------------------

// Longer than any colour a terminal reports; anything longer is not one.
constexpr std::size_t MAX_COLOR_TEXT = 64;

// One colour channel of 1 to 4 hex digits, scaled to 8 bits.
std::optional<std::uint32_t> colorChannel(std::string_view digits) {
    if (digits.empty() || digits.size() > 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    const std::uint32_t largest = (1U << (4 * digits.size())) - 1;
    return (value * 255 + largest / 2) / largest;
}

// "10;rgb:RRRR/GGGG/BBBB" or "11;...", or the "rgba:" form with an alpha
// channel after.
TerminalEvent operatingSystemEvent(std::string_view payload) {
    int colorNumber = 0;
    if (payload.starts_with("10;")) {
        colorNumber = 10;
    } else if (payload.starts_with("11;")) {
        colorNumber = 11;
    } else {
        return eventOf(Kind::IGNORED);
    }
    payload.remove_prefix(3);
    if (payload.size() > MAX_COLOR_TEXT) {
        return eventOf(Kind::IGNORED);
    }
    const std::string_view text = payload;
    std::size_t channels = 3;
    if (payload.starts_with("rgb:")) {
        payload.remove_prefix(4);
    } else if (payload.starts_with("rgba:")) {
        payload.remove_prefix(5);
        channels = 4;
    } else {
        return eventOf(Kind::IGNORED);
    }
    std::uint32_t rgb = 0;
    for (std::size_t i = 0; i < channels; ++i) {
        const std::size_t slash = payload.find('/');
        const bool last = i + 1 == channels;
        if (last != (slash == std::string_view::npos)) {
            return eventOf(Kind::IGNORED);
        }
        const std::optional<std::uint32_t> channel = colorChannel(payload.substr(0, slash));
        if (!channel) {
            return eventOf(Kind::IGNORED);
        }
        if (i < 3) {
            rgb = (rgb << 8) | *channel;
        }
        payload.remove_prefix(last ? payload.size() : slash + 1);
    }
    TerminalEvent event = eventOf(Kind::COLOR_REPLY);
    event.colorNumber = colorNumber;
    event.colorText = text;
    event.rgb = rgb;
    return event;
}

// --- Sequence framing ------------------------------------------------------

// A sequence that is still unfinished when the wait ends. Nobody types three
// keys within the timeout, so a fragment past its introducer is a sequence
// cut in transit: none of it is a key (a stray Esc would quit the main menu).
DecodeStep unfinished(std::string_view pending, bool timedOut) {
    if (pending.size() >= MAX_SEQUENCE_BYTES) {
        return decoded(MAX_SEQUENCE_BYTES, eventOf(Kind::IGNORED));
    }
    if (timedOut) {
        return decoded(pending.size(), eventOf(Kind::IGNORED));
    }
    return waitForMore();
}

// CSI and SS3: parameter bytes, intermediate bytes, one final byte. A byte
// out of place ends the sequence before it without meaning; the byte itself
// is read afresh, as a terminal would.
DecodeStep controlSequence(std::string_view pending, bool timedOut, bool singleShift,
                           const DecoderOptions& options) {
    const std::string_view window = pending.substr(0, MAX_SEQUENCE_BYTES);
    std::size_t i = 2;
    while (i < window.size() && isParameterByte(byteAt(window, i))) {
        ++i;
    }
    while (i < window.size() && isIntermediateByte(byteAt(window, i))) {
        ++i;
    }
    if (i == window.size()) {
        return unfinished(pending, timedOut);
    }
    if (!isFinalByte(byteAt(window, i))) {
        return decoded(i, eventOf(Kind::IGNORED));
    }
    const std::string_view body = window.substr(2, i - 1);
    return decoded(i + 1,
                   singleShift ? singleShiftEvent(body) : controlSequenceEvent(body, options));
}

// OSC and DCS strings run to ST (ESC \), OSC also to BEL. An Esc before
// anything else cuts the string off, and starts a sequence of its own.
DecodeStep controlString(std::string_view pending, bool timedOut, bool endsAtBell) {
    const std::string_view window = pending.substr(0, MAX_SEQUENCE_BYTES);
    for (std::size_t i = 2; i < window.size(); ++i) {
        const Byte b = byteAt(window, i);
        if (b == BEL && endsAtBell) {
            return decoded(i + 1, operatingSystemEvent(window.substr(2, i - 2)));
        }
        if (b != ESC) {
            continue;
        }
        if (i + 1 == window.size()) {
            break;
        }
        if (byteAt(window, i + 1) != '\\') {
            return decoded(i, eventOf(Kind::IGNORED));
        }
        return decoded(i + 2, endsAtBell ? operatingSystemEvent(window.substr(2, i - 2))
                                         : eventOf(Kind::IGNORED));
    }
    return unfinished(pending, timedOut);
}

// ESC [ : a CSI sequence, the Linux console's F1..F5 (ESC [ [ A..E), or Esc
// followed by '[' as typed.
DecodeStep afterBracket(std::string_view pending, bool timedOut, const DecoderOptions& options) {
    if (pending.size() == 2) {
        return timedOut ? escKey() : waitForMore();
    }
    const Byte third = byteAt(pending, 2);
    if (third == '[') {
        if (pending.size() == 3) {
            return unfinished(pending, timedOut);
        }
        const Byte letter = byteAt(pending, 3);
        if (letter >= 'A' && letter <= 'E') {
            return decoded(4, extendedEvent(static_cast<std::uint8_t>(scan::F1 + letter - 'A')));
        }
        return decoded(3, eventOf(Kind::IGNORED));
    }
    if (!isParameterByte(third) && !isIntermediateByte(third) && !isFinalByte(third)) {
        return escKey();  // Esc, then '[' and the byte as typed
    }
    return controlSequence(pending, timedOut, false, options);
}

// ESC O : an SS3 sequence, or Alt+O when nothing that can form one follows.
DecodeStep afterLetterO(std::string_view pending, bool timedOut, const DecoderOptions& options) {
    const KeyPress altKey = extendedKey(altLetterScanCode('O'));
    if (pending.size() == 2) {
        return timedOut ? decoded(2, keyEvent(altKey)) : waitForMore();
    }
    const Byte third = byteAt(pending, 2);
    if (!isParameterByte(third) && !isFinalByte(third)) {
        return decoded(2, keyEvent(altKey));
    }
    return controlSequence(pending, timedOut, true, options);
}

// ESC P : a DCS reply when its parameters follow, else Alt+P.
DecodeStep afterLetterP(std::string_view pending, bool timedOut) {
    const KeyPress altKey = extendedKey(altLetterScanCode('P'));
    if (pending.size() == 2) {
        return timedOut ? decoded(2, keyEvent(altKey)) : waitForMore();
    }
    const Byte third = byteAt(pending, 2);
    if (!isParameterByte(third) && !isIntermediateByte(third)) {
        return decoded(2, keyEvent(altKey));
    }
    return controlString(pending, timedOut, false);
}

// ESC ] : an OSC reply, which starts with its number, else Esc.
DecodeStep afterRightBracket(std::string_view pending, bool timedOut) {
    if (pending.size() == 2) {
        return timedOut ? escKey() : waitForMore();
    }
    if (!isDigit(byteAt(pending, 2))) {
        return escKey();
    }
    return controlString(pending, timedOut, true);
}

DecodeStep escapeSequence(std::string_view pending, bool timedOut, const DecoderOptions& options) {
    if (pending.size() == 1) {
        return timedOut ? escKey() : waitForMore();
    }
    const Byte next = byteAt(pending, 1);
    switch (next) {
        case '[':
            return afterBracket(pending, timedOut, options);
        case 'O':
            return afterLetterO(pending, timedOut, options);
        case 'P':
            return afterLetterP(pending, timedOut);
        case ']':
            return afterRightBracket(pending, timedOut);
        default:
            break;
    }
    if (const std::optional<KeyPress> key = altCharacterKey(next)) {
        return decoded(2, keyEvent(*key));
    }
    return escKey();  // Esc, then the next byte on its own
}

// --- UTF-8 -----------------------------------------------------------------

// A broken sequence counts as one character, from its lead byte up to the
// first byte that cannot continue it; that byte is read afresh.
DecodeStep utf8Character(std::string_view pending, bool timedOut) {
    const Byte lead = byteAt(pending, 0);
    std::size_t length = 0;
    char32_t c = 0;
    Byte secondLow = 0x80;
    Byte secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0FU;
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        secondHigh = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07U;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    } else {
        return decoded(1, eventOf(Kind::UNMAPPABLE));
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == pending.size()) {
            return timedOut ? decoded(i, eventOf(Kind::UNMAPPABLE)) : waitForMore();
        }
        const Byte b = byteAt(pending, i);
        const Byte low = i == 1 ? secondLow : 0x80;
        const Byte high = i == 1 ? secondHigh : 0xBF;
        if (b < low || b > high) {
            return decoded(i, eventOf(Kind::UNMAPPABLE));
        }
        c = (c << 6) | (b & 0x3FU);
    }
    const std::optional<std::uint8_t> code = unicodeToCp437(c);
    if (!code || *code == 0) {
        return decoded(length, eventOf(Kind::UNMAPPABLE));
    }
    return decoded(length, characterEvent(*code));
}

}  // namespace

DecodeStep decodeTerminalInput(std::string_view pending, int sinceFirstByteMs,
                               const DecoderOptions& options) {
    if (pending.empty()) {
        return waitForMore();
    }
    const bool timedOut = sinceFirstByteMs >= ESC_TIMEOUT_MS;
    const Byte first = byteAt(pending, 0);
    if (first == ESC) {
        return escapeSequence(pending, timedOut, options);
    }
    if (first >= 0x80) {
        return utf8Character(pending, timedOut);
    }
    if (first == 0) {
        return decoded(1, extendedEvent(scan::CTRL_2));  // xterm's Ctrl-Space and Ctrl-2
    }
    if (first == DEL) {
        return decoded(1, characterEvent(BACKSPACE_CODE));
    }
    return decoded(1, characterEvent(first));
}

}  // namespace vantorel
