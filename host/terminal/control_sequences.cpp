#include "host/terminal/control_sequences.hpp"

#include <array>
#include <cstddef>
#include <optional>

#include "host/terminal/key_decoding.hpp"
#include "host/terminal/terminal_key_names.hpp"

namespace vantorel::key_decoding {

namespace {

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

}  // namespace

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

}  // namespace vantorel::key_decoding
