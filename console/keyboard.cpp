#include "console/keyboard.hpp"

#include <algorithm>
#include <chrono>

#include "console/ending.hpp"
#include "console/item_scanner.hpp"
#include "console/line_editor.hpp"
#include "console/run_time_error.hpp"

namespace vantorel {

namespace {

constexpr std::uint8_t LINE_FEED = 10;

// Extended keys outside the PC set are dropped as if never pressed.
bool isDropped(KeyPress key) {
    return key.kind == KeyPress::Kind::EXTENDED && !isRecognisedScanCode(key.code);
}

// Keys the line editor never sees. A redirected line ends with a carriage
// return; the line feed that may follow it is no key at all.
bool isPassedOver(KeyPress key, bool redirected) {
    return isDropped(key) || (redirected && key == characterKey(LINE_FEED));
}

bool isEnd(const HostInput& input) {
    return input.kind == HostInput::Kind::END_OF_INPUT || input.kind == HostInput::Kind::CLOSE;
}

std::string oneCharacter(std::uint8_t code) {
    return std::string(1, static_cast<char>(code));
}

}  // namespace

KeyboardService::KeyboardService(DisplayService& display, Host& host)
    : display_(display), host_(host) {}

std::string KeyboardService::waitKey() {
    const std::optional<KeyPress> key = waitRecognisedKey();
    if (!key) {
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
        const HostInput input = nextInput(watch);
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
    hostBeep(host_);
}

void KeyboardService::discardTypeAhead() {
    hostDiscardTypeAhead(host_);
    // A window closed meanwhile stays closed.
    if (pending_ && pending_->kind == HostInput::Kind::KEY) {
        pending_.reset();
    }
}

void KeyboardService::waitAnyKey() {
    static_cast<void>(waitRecognisedKey());
}

HostInput KeyboardService::nextInput(KeyWait wait) {
    // Every read of a key is a wait of the program: the screen catches up,
    // and lights found gone, by now or by the look keeping them alive takes,
    // end the run.
    display_.showPending();
    display_.keepLightsAlive();
    endIfLightsLost(display_);
    if (pending_) {
        const HostInput input = *pending_;
        pending_.reset();
        return input;
    }
    if (wait == KeyWait::BLOCK && display_.lightsRefreshDue()) {
        return waitKeepingLightsAlive();
    }
    // A watch ends in time for the lights' refresh, which the next read
    // sends.
    if (const std::optional<HostTime> refresh = display_.lightsRefreshDue();
        wait.kind == KeyWait::Kind::WATCH && refresh) {
        wait.until = std::min(wait.until, *refresh);
    }
    return hostReadKey(host_, wait);
}

// A key wait with lights that need their frames again: the read ends at
// each refresh, which goes out, and waits on; a key is taken the moment it
// comes.
HostInput KeyboardService::waitKeepingLightsAlive() {
    for (;;) {
        const std::optional<HostTime> refresh = display_.lightsRefreshDue();
        if (!refresh) {
            return hostReadKey(host_, KeyWait::BLOCK);
        }
        const HostInput input = hostReadKey(host_, KeyWait::upTo(*refresh));
        if (input.kind != HostInput::Kind::NONE) {
            return input;
        }
        display_.keepLightsAlive();
        endIfLightsLost(display_);
    }
}

std::optional<KeyPress> KeyboardService::waitRecognisedKey() {
    for (;;) {
        const HostInput input = nextInput(KeyWait::BLOCK);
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
        if (acceptsAsOneItem(line, item)) {
            return item;
        }
        redoFromStart(item.error);
    }
}

std::string KeyboardService::promptLine(std::string_view prompt) {
    display_.printText(prompt, false);
    return LineEditor(display_, *this).readLine();
}

void KeyboardService::redoFromStart(std::optional<ErrorNumber> error) {
    display_.lineEnd();
    if (error) {
        display_.printText(errorMessage(*error), true);
    }
    display_.printText("Redo from start", true);
}

HostInput KeyboardService::nextLineInput(KeyWait wait) {
    for (;;) {
        const HostInput input = nextInput(wait);
        if (input.kind != HostInput::Kind::KEY || !isPassedOver(input.key, inputRedirected())) {
            return input;
        }
    }
}

void KeyboardService::holdBack(const HostInput& input) {
    pending_ = input;
}

}  // namespace vantorel
