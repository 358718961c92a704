#include "console/keyboard.hpp"

#include "console/ending.hpp"
#include "console/item_scanner.hpp"
#include "console/line_editor.hpp"
#include "console/run_time_error.hpp"

namespace vantorel {

namespace {

// How long a wait for redirected input blocks before the host may handle its
// own events (a window must keep answering while its keys come from a pipe).
constexpr int IDLE_WAIT_MS = 20;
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

KeyboardService::KeyboardService(DisplayService& display, Host& host,
                                 std::optional<StdinKeys> stdinKeys)
    : display_(display), host_(host), stdinKeys_(stdinKeys) {}

std::string KeyboardService::waitKey() {
    const std::optional<KeyPress> key = waitRecognisedKey();
    if (!key) {
        endProgram();
    }
    // Extended keys and Ctrl-Break give code 0 alone: the scan code is lost.
    return oneCharacter(key->kind == KeyPress::Kind::CHARACTER ? key->code : 0);
}

std::string KeyboardService::pollKey() {
    for (;;) {
        const HostInput input = nextInput(KeyWait::POLL);
        if (input.kind == HostInput::Kind::NONE) {
            return {};
        }
        if (isEnd(input)) {
            endProgram();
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
    for (;;) {
        const std::string line = promptLine(prompt);
        const ScannedItem item = scanItem(line, 0, ItemKind::NUMBER);
        if (acceptsAsOneItem(line, item)) {
            return item.number;
        }
        redoFromStart(item.error);
    }
}

std::string KeyboardService::promptText(std::string_view prompt) {
    for (;;) {
        const std::string line = promptLine(prompt);
        const ScannedItem item = scanItem(line, 0, ItemKind::TEXT);
        if (acceptsAsOneItem(line, item)) {
            return item.text;
        }
        redoFromStart(item.error);
    }
}

void KeyboardService::beep() {
    hostBeep(host_);
}

void KeyboardService::discardTypeAhead() {
    hostDiscardTypeAhead(host_);
    if (stdinKeys_) {
        stdinKeys_->discardReady();
    }
    // A window closed meanwhile stays closed.
    if (pending_ && pending_->kind == HostInput::Kind::KEY) {
        pending_.reset();
    }
}

void KeyboardService::waitAnyKey() {
    static_cast<void>(waitRecognisedKey());
}

HostInput KeyboardService::nextInput(KeyWait wait) {
    if (pending_) {
        const HostInput input = *pending_;
        pending_.reset();
        return input;
    }
    return stdinKeys_ ? readStdin(wait) : hostReadKey(host_, wait);
}

HostInput KeyboardService::readStdin(KeyWait wait) {
    for (;;) {
        const HostInput input = stdinKeys_->read(wait, IDLE_WAIT_MS);
        if (input.kind != HostInput::Kind::NONE) {
            return input;
        }
        // Keys come from standard input alone; of the host's own events only
        // the closing of its window counts.
        if (hostIdle(host_).kind == HostInput::Kind::CLOSE) {
            return HostInput::close();
        }
        if (wait == KeyWait::POLL) {
            return HostInput::none();
        }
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

std::string KeyboardService::promptLine(std::string_view prompt) {
    display_.printText(prompt, false);
    return readLine();
}

void KeyboardService::redoFromStart(std::optional<ErrorNumber> error) {
    display_.lineEnd();
    if (error) {
        display_.printText(errorMessage(*error), true);
    }
    display_.printText("Redo from start", true);
}

std::string KeyboardService::readLine() {
    LineBuffer line;
    LineView view(display_);
    for (;;) {
        view.showCursor(line.index(), line.insertMode());
        const KeyPress key = nextEditorKey(view, line);
        const LineAction action = lineActionOf(key);
        switch (action) {
            case LineAction::ACCEPT:
                leaveLine(view, line);
                display_.lineEnd();
                return line.text();
            case LineAction::BREAK:
                breakProgram(view, line);
            case LineAction::TOGGLE_LABELS:
                display_.toggleKeyLabels();
                break;
            case LineAction::REFUSE:
                beep();
                break;
            case LineAction::IGNORE:
                break;
            case LineAction::PUT_CHARACTER: {
                const std::string characters =
                    isBatchCharacter(key) ? collectBatch(key) : oneCharacter(key.code);
                if (!line.put(characters)) {
                    beep();
                }
                break;
            }
            default:
                if (!line.apply(action)) {
                    beep();
                }
                break;
        }
        view.update(line.text());
    }
}

KeyPress KeyboardService::nextEditorKey(LineView& view, const LineBuffer& line) {
    for (;;) {
        const HostInput input = nextInput(KeyWait::BLOCK);
        if (input.kind == HostInput::Kind::END_OF_INPUT) {
            leaveLine(view, line);
            raiseError(ErrorNumber::INPUT_PAST_END, site::LINE_INPUT);
        }
        if (input.kind == HostInput::Kind::CLOSE) {
            leaveLine(view, line);
            endProgram();
        }
        if (input.kind == HostInput::Kind::KEY &&
            !isPassedOver(input.key, stdinKeys_.has_value())) {
            return input.key;
        }
    }
}

std::string KeyboardService::collectBatch(KeyPress first) {
    std::string batch = oneCharacter(first.code);
    while (batch.size() < TYPE_AHEAD_BATCH) {
        const HostInput input = nextInput(KeyWait::POLL);
        if (input.kind == HostInput::Kind::NONE) {
            break;  // the keyboard fell idle
        }
        const bool isKey = input.kind == HostInput::Kind::KEY;
        if (isKey && isPassedOver(input.key, stdinKeys_.has_value())) {
            continue;
        }
        if (isKey && isBatchCharacter(input.key)) {
            batch += static_cast<char>(input.key.code);
            continue;
        }
        pending_ = input;  // an editing key (or the end) waits for the batch
        break;
    }
    return batch;
}

void KeyboardService::leaveLine(LineView& view, const LineBuffer& line) {
    display_.appendTranscript(line.text());
    view.leave();
}

void KeyboardService::breakProgram(LineView& view, const LineBuffer& line) {
    leaveLine(view, line);
    discardTypeAhead();
    display_.printText("*Break*", false);
    throw ProgramEnd{EndingKind::BREAK};
}

}  // namespace vantorel
