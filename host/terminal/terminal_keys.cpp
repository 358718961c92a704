#include "host/terminal/terminal_keys.hpp"

#include "host/terminal/control_sequences.hpp"
#include "host/terminal/key_decoding.hpp"
#include "host/terminal/osc_replies.hpp"
#include "host/terminal/terminal_key_names.hpp"
#include "pc/cp437.hpp"

// Where each sequence a terminal sends ends, and the UTF-8 characters
// between them; what a framed sequence means is control_sequences,
// osc_replies and terminal_key_names.

namespace vantorel {

using namespace key_decoding;

namespace {

DecodeStep decoded(std::size_t consumed, const TerminalEvent& event) {
    return {consumed, event, false};
}

DecodeStep waitForMore() {
    return {0, std::nullopt, true};
}

DecodeStep escKey() {
    return decoded(1, characterEvent(ESC_CODE));
}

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
