/*
 * Turns the inputs of one key feed into what a program asks for: single keys as short strings, or
 * a typed line scanned as one number or text. Key reads and the line editor share that feed, so an
 * input held back in it reaches whichever reads next. A prompt prints its text, reads a line and
 * scans it, and starts over until the line holds exactly one acceptable item.
 */
#include "console/keyboard.hpp"

#include <cstdint>

#include "console/item_scanner.hpp"
#include "console/line_editor.hpp"
#include "console/program_end.hpp"
#include "console/run_time_error.hpp"

namespace vantorel {

namespace {

bool isEnd(const HostInput& input) {
    return input.kind == HostInput::Kind::END_OF_INPUT || input.kind == HostInput::Kind::CLOSE;
}

// The count form keeps code 0 as a string of length one, distinct from the empty string that
// watchKey returns for no key.
std::string oneCharacter(std::uint8_t code) {
    return std::string(1, static_cast<char>(code));
}

}  // namespace

KeyboardService::KeyboardService(DisplayService& display, Host& host)
    : display_(display), keys_(display, host) {}

std::string KeyboardService::waitKey() {
    const std::optional<KeyPress> key = waitRecognisedKey();
    if (!key) {
        // The key is dereferenced right after, so this call must not return.
        endAtClose(display_);
    }
    // Extended keys and Ctrl-Break give code 0 alone: the scan code is lost.
    return oneCharacter(key->kind == KeyPress::Kind::CHARACTER ? key->code : 0);
}

std::string KeyboardService::pollKey() {
    return watchKey(KeyWait::POLL);
}

std::string KeyboardService::watchKey(KeyWait watch) {
    for (;;) {
        const HostInput input = keys_.next(watch);
        if (input.kind == HostInput::Kind::NONE) {
            return {};
        }
        if (isEnd(input)) {
            endAtClose(display_);
        }
        const KeyPress key = input.key;
        if (key.kind == KeyPress::Kind::CHARACTER) {
            return oneCharacter(key.code);
        }
        if (key.kind == KeyPress::Kind::EXTENDED && !isDropped(key)) {
            // Zero and then the scan code: the length of two tells an extended key from a
            // character key with code 0.
            return std::string{'\0', static_cast<char>(key.code)};
        }
        // Ctrl-Break does not stop a strobe run: it is dropped and the poll
        // looks again.
    }
}

float KeyboardService::promptNumber(std::string_view prompt) {
    return promptItem(prompt, ItemKind::NUMBER).number;
}

std::string KeyboardService::promptText(std::string_view prompt) {
    return promptItem(prompt, ItemKind::TEXT).text;
}

void KeyboardService::beep() {
    keys_.beep();
}

void KeyboardService::waitAnyKey() {
    // At end of input or close this simply returns, where waitKey ends the program.
    static_cast<void>(waitRecognisedKey());
}

std::optional<KeyPress> KeyboardService::waitRecognisedKey() {
    for (;;) {
        const HostInput input = keys_.next(KeyWait::BLOCK);
        if (isEnd(input)) {
            return std::nullopt;
        }
        if (input.kind == HostInput::Kind::KEY && !isDropped(input.key)) {
            return input.key;
        }
    }
}

ScannedItem KeyboardService::promptItem(std::string_view prompt, ItemKind kind) {
    for (;;) {
        const std::string line = promptLine(prompt);
        ScannedItem item = scanItem(line, 0, kind);
        // As a number, "12,5" stops at position 2 of 4 and is refused without an error; an empty
        // line ends at 0 of 0 and is accepted as 0.
        if (acceptsAsOneItem(line, item)) {
            return item;
        }
        redoFromStart(item.error);
    }
}

std::string KeyboardService::promptLine(std::string_view prompt) {
    display_.printText(prompt, false);
    return LineEditor(display_, keys_).readLine();
}

void KeyboardService::redoFromStart(std::optional<ErrorNumber> error) {
    display_.lineEnd();
    if (error) {
        display_.printText(errorMessage(*error), true);
    }
    display_.printText("Redo from start", true);
}

}  // namespace vantorel
