#include "console/display.hpp"

#include <algorithm>
#include <string>

#include "console/number_format.hpp"
#include "console/run_time_error.hpp"
#include "pc/font.hpp"
#include "pc/palette.hpp"

namespace vantorel {

namespace {

constexpr std::size_t LABEL_ENTRY_WIDTH = 8;
constexpr Attribute NORMAL_ATTRIBUTE{};

std::size_t at(int index) {
    return static_cast<std::size_t>(index);
}

// One row of the label line: width/8 entries of 8 characters, "1" to "5"
// (or "10") at the start of each; no function key has a text here.
std::string labelRowText(int width) {
    std::string row;
    for (int k = 1; k <= width / 8; ++k) {
        std::string entry = std::to_string(k);
        entry.resize(LABEL_ENTRY_WIDTH - 1, ' ');  // the number and the key's (empty) text
        row += entry + ' ';
    }
    return row;
}

}  // namespace

std::string rowText(const DisplayState& state, int row) {
    std::string text;
    for (int column = 1; column <= state.width; ++column) {
        text += static_cast<char>(state.cell(row, column).character);
    }
    return text;
}

DisplayService::DisplayService(Host& host, TranscriptWriter transcript)
    : host_(host), transcript_(transcript), presenter_(host) {}

void DisplayService::setScreenMode(ScreenMode mode) {
    if (mode == state_.mode) {
        return;
    }
    int width = state_.width;  // TEXT_80 keeps the width of the mode it is entered from
    if (mode == ScreenMode::GRAPHICS_40) {
        width = 40;
    } else if (mode == ScreenMode::HIRES_80) {
        width = 80;
    }
    switchMode(mode, width);
}

void DisplayService::switchMode(ScreenMode mode, int width) {
    state_.mode = mode;
    state_.width = width;
    state_.frameWidth = mode == ScreenMode::GRAPHICS_40 ? 320 : MAX_FRAME_WIDTH;
    state_.background = 0;
    state_.lightSet = true;
    state_.exactBackgroundRgb.reset();
    state_.attribute = NORMAL_ATTRIBUTE;
    clearAll();
    state_.row = 1;
    state_.column = 1;
    state_.cursor = CursorShape::HIDDEN;
    if (state_.labelsShown) {
        drawLabels();
    }
    state_.changes.mode = true;
    changed();
}

void DisplayService::hideKeyLabels() {
    if (!state_.labelsShown) {
        return;
    }
    state_.labelsShown = false;
    blankRow(LABEL_ROW);
    changed();
}

void DisplayService::toggleKeyLabels() {
    state_.labelsShown = !state_.labelsShown;
    if (state_.labelsShown) {
        drawLabels();
    } else {
        blankRow(LABEL_ROW);
    }
    changed();
}

void DisplayService::clearScreen() {
    clearAll();
    if (state_.labelsShown) {
        drawLabels();
    }
    moveCursor(1, 1);
    changed();
}

void DisplayService::setColor(int n) {
    const bool outOfRange = n < 0 || n > 255 || state_.mode == ScreenMode::HIRES_80 ||
                            (state_.mode == ScreenMode::TEXT_80 && n > 31);
    if (outOfRange) {
        raiseError(ErrorNumber::ILLEGAL_FUNCTION_CALL, site::SET_COLOR);
    }
    if (state_.mode == ScreenMode::GRAPHICS_40) {
        const auto b = static_cast<ColorNumber>(n % 16);
        const bool lightSet = takesLightSet(b);
        if (b == state_.background && lightSet == state_.lightSet && !state_.exactBackgroundRgb) {
            return;  // the colour in force: nothing visible changes
        }
        state_.background = b;
        state_.lightSet = lightSet;
        state_.exactBackgroundRgb.reset();
        state_.changes.palette = true;
    } else {
        state_.attribute.foreground = static_cast<ColorNumber>(n % 16);
        state_.attribute.blink = n >= 16;
    }
    changed();
}

void DisplayService::setBackgroundRgb(std::uint32_t rgb) {
    if (state_.mode != ScreenMode::GRAPHICS_40 || state_.exactBackgroundRgb == rgb) {
        return;
    }
    // The ink follows the nearest CGA colour, as it would after setColor.
    state_.background = nearestCgaColor(rgb);
    state_.lightSet = takesLightSet(state_.background);
    state_.exactBackgroundRgb = rgb;
    state_.changes.palette = true;
    changed();
}

void DisplayService::locate(int row) {
    if (row < 1 || row > ROWS || (row == LABEL_ROW && state_.labelsShown)) {
        raiseError(ErrorNumber::ILLEGAL_FUNCTION_CALL, site::LOCATE);
    }
    moveCursor(row, state_.column);
    changed();
}

void DisplayService::locate(int row, int column) {
    if (column < 1 || column > state_.width) {
        raiseError(ErrorNumber::ILLEGAL_FUNCTION_CALL, site::LOCATE);
    }
    locate(row);
    moveCursor(row, column);
    changed();
}

void DisplayService::printText(std::string_view text, bool lineEnd) {
    applyFitRule(text.size());
    for (const char c : text) {
        if (state_.column > state_.width) {
            lineAdvance();
            state_.changes.printed += '\n';
        }
        drawCell(state_.row, state_.column, static_cast<std::uint8_t>(c));
        state_.changes.printed += c;
        ++state_.column;
    }
    if (lineEnd) {
        lineAdvance();
        state_.changes.printed += '\n';
    }
    state_.changes.cursor = true;
    changed();
}

void DisplayService::printNumber(float value, bool lineEnd) {
    printText(formatForPrint(value), lineEnd);
}

void DisplayService::echoCharacter(std::uint8_t c) {
    if (state_.column > state_.width) {
        lineAdvance();
    }
    drawCell(state_.row, state_.column, c);
    ++state_.column;
    state_.changes.cursor = true;
}

void DisplayService::lineEnd() {
    lineAdvance();
    state_.changes.printed += '\n';
    changed();
}

void DisplayService::appendTranscript(std::string_view text) {
    state_.changes.printed += text;
}

void DisplayService::setCursorShape(CursorShape shape) {
    if (shape == state_.cursor) {
        return;
    }
    state_.cursor = shape;
    state_.changes.cursor = true;
    changed();
}

void DisplayService::moveCursor(int row, int column) {
    state_.row = row;
    state_.column = column;
    state_.changes.cursor = true;
}

void DisplayService::giveBack(bool normalEnd) {
    const bool startUpMode = state_.mode == ScreenMode::TEXT_80 && state_.width == 80;
    if (!startUpMode) {
        switchMode(ScreenMode::TEXT_80, 80);
    }
    hideKeyLabels();
    state_.cursor = CursorShape::OVERWRITE;
    state_.changes.cursor = true;
    changed();
    // The host gives back from the model as it stands: what the program changed
    // last is not shown first in a window about to close.
    hostFinish(host_, state_,
               normalEnd && keepAtEnd_ ? ScreenAtEnd::KEEP_PICTURE : ScreenAtEnd::RESTORE);
    state_.changes = ScreenChanges{};
    transcribed_ = 0;
    pendingSince_.reset();
}

void DisplayService::lineAdvance() {
    state_.column = 1;
    if (state_.row >= LAST_SCROLL_ROW) {
        scrollWindow();
        state_.row = LAST_SCROLL_ROW;
    } else {
        ++state_.row;
    }
    state_.changes.cursor = true;
}

void DisplayService::scrollWindow() {
    std::move(state_.cells.begin() + 1, state_.cells.begin() + LAST_SCROLL_ROW,
              state_.cells.begin());
    if (state_.isGraphics()) {
        const auto rowBytes = at(state_.frameWidth * CELL_PIXELS);
        std::move(state_.frame.begin() + static_cast<std::ptrdiff_t>(rowBytes),
                  state_.frame.begin() + static_cast<std::ptrdiff_t>(rowBytes * LAST_SCROLL_ROW),
                  state_.frame.begin());
    }
    blankRow(LAST_SCROLL_ROW);
    ++state_.scrolls;
    for (int row = 1; row <= LAST_SCROLL_ROW; ++row) {
        state_.changes.markRow(row);
    }
}

void DisplayService::applyFitRule(std::size_t length) {
    const auto left = static_cast<std::size_t>(state_.width - (state_.column - 1));
    if (length > left && state_.column != 1) {
        lineAdvance();
        state_.changes.printed += '\n';
    }
}

void DisplayService::drawCell(int row, int column, std::uint8_t c) {
    Cell& cell = state_.cells.at(at(row - 1)).at(at(column - 1));
    cell.character = c;
    cell.attribute = state_.attribute;
    if (state_.isGraphics()) {
        const std::uint8_t ink = state_.mode == ScreenMode::GRAPHICS_40 ? 3 : 1;
        const Glyph& glyph = FONT_8X8.at(c);
        const int x0 = (column - 1) * CELL_PIXELS;
        const int y0 = (row - 1) * CELL_PIXELS;
        for (int y = 0; y < CELL_PIXELS; ++y) {
            std::uint8_t* line = &state_.frame[at((y0 + y) * state_.frameWidth + x0)];
            const std::uint8_t bits = glyph.at(at(y));
            for (int x = 0; x < CELL_PIXELS; ++x) {
                line[x] = (bits & (0x80U >> static_cast<unsigned>(x))) != 0 ? ink : 0;
            }
        }
    }
    state_.changes.markRow(row);
}

void DisplayService::blankRow(int row) {
    for (Cell& cell : state_.cells.at(at(row - 1))) {
        cell = Cell{' ', state_.attribute};
    }
    if (state_.isGraphics()) {
        const auto rowBytes = at(state_.frameWidth * CELL_PIXELS);
        auto first = state_.frame.begin() + static_cast<std::ptrdiff_t>(rowBytes * at(row - 1));
        std::fill(first, first + static_cast<std::ptrdiff_t>(rowBytes), 0);
    }
    state_.changes.markRow(row);
}

void DisplayService::drawLabels() {
    const Attribute saved = state_.attribute;
    state_.attribute = NORMAL_ATTRIBUTE;
    blankRow(LABEL_ROW);
    const std::string labels = labelRowText(state_.width);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i] != ' ') {
            drawCell(LABEL_ROW, static_cast<int>(i) + 1, static_cast<std::uint8_t>(labels[i]));
        }
    }
    state_.attribute = saved;
}

void DisplayService::clearAll() {
    std::fill(state_.frame.begin(), state_.frame.end(), 0);
    for (auto& row : state_.cells) {
        row.fill(Cell{' ', state_.attribute});
    }
    state_.changes.markAllRows();
}

void DisplayService::changed() {
    const std::string_view printed = state_.changes.printed;
    if (printed.size() > transcribed_) {
        transcript_.write(printed.substr(transcribed_));
        transcribed_ = printed.size();
    }
    if (!state_.changes.any()) {
        return;
    }
    const HostTime now = hostNow(host_);
    if (!pendingSince_) {
        pendingSince_ = now;
    }
    if (now - *pendingSince_ >= hostRefreshInterval(host_)) {
        showPending();
    }
}

void DisplayService::showPending() {
    if (!state_.changes.any()) {
        return;
    }
    // Fixtures show what the screen shows, when it does: a screen drawn
    // between two waits (the cleared screen after a run, then the menu on
    // its light) puts only its last colour on the wire.
    showLights();
    if (strobeRun_ && state_.mode == ScreenMode::GRAPHICS_40 && state_.changes.palette) {
        showHeld();
    } else {
        hostShow(host_, state_);
    }
    state_.changes = ScreenChanges{};
    transcribed_ = 0;
    pendingSince_.reset();
}

// The background goes through the run's presenting; a colour the hold
// leaves out changes nothing on the screen, so nothing is shown for it: a
// present of the same picture would only load the display.
void DisplayService::showHeld() {
    presenter_.offer(state_.background, phaseScheduled_);
    if (!state_.changes.backgroundOnly()) {
        hostShow(host_, state_);
        presenter_.pictureGiven(state_.background, phaseScheduled_);
    }
    showHeldLights(presenter_.onScreen());
}

HostTime DisplayService::startStrobeRun() {
    // The run begins on the screen as it stands (a cleared screen in the
    // light in force), shown before the host gets ready for the colours.
    showPending();
    const HostDuration refresh =
        hostShowsScreen(host_) ? hostRefreshInterval(host_) : HostDuration::zero();
    HostDuration hold = flashHold_.value_or(refresh);
    // Lights that hold share the screen's hold, the larger of the two, so
    // that a fixture beside the screen shows the same flashes.
    lightsFollowHold_ =
        lights_ != nullptr && lightsAreSent(*lights_) && lightsHold_ > HostDuration::zero();
    if (lightsFollowHold_) {
        hold = std::max(hold, lightsHold_);
    }
    phaseScheduled_ = presenter_.start(hold, state_.background);
    strobeRun_ = true;
    return phaseScheduled_;
}

// The last colour of the run keeps its hold, on the screen and the lights,
// however the run ended: a key between a flash and its rest would otherwise
// cut that flash short, and the lights' last frame with it. A window closed
// meanwhile ends it at once.
void DisplayService::endStrobeRun() {
    presenter_.endOffers();
    const HostTime until = presenter_.stopAt();
    for (HostTime now = hostNow(host_); now < until; now = hostNow(host_)) {
        const HostInput input =
            hostWaitUntil(host_, presenter_.wakeAt(until), HostDuration::zero());
        presenter_.serve(hostNow(host_));
        showHeldLights(presenter_.onScreen());
        if (input.kind == HostInput::Kind::CLOSE) {
            break;
        }
    }
    presenter_.stop();
    strobeRun_ = false;
    // What the hold kept back goes: the next picture shows the model's colour.
    if (presenter_.passed() != state_.background) {
        state_.changes.palette = true;
    }
}

HostInput DisplayService::waitUntil(HostTime deadline, HostDuration watched) {
    const HostTime returnAt = strobeRun_ ? deadline - presenter_.lead() : deadline;
    for (;;) {
        HostTime wake = presenter_.wakeAt(returnAt);
        presenter_.writeLogIfTime(wake);
        // The lights' refresh goes out inside the wait; it never moves the
        // deadline.
        if (const std::optional<HostTime> refresh = lightsRefreshDue();
            refresh && *refresh < wake) {
            wake = *refresh;
        }
        const HostInput input = hostWaitUntil(host_, wake, watched);
        const HostTime now = hostNow(host_);
        presenter_.serve(now);
        showHeldLights(presenter_.onScreen());
        if (input.kind == HostInput::Kind::CLOSE) {
            return input;
        }
        keepLightsAlive();
        if (now >= returnAt) {
            // What the program sets next is due at the deadline.
            phaseScheduled_ = deadline;
            return HostInput::none();
        }
    }
}

std::optional<std::string> DisplayService::lightsLost() const {
    return lights_ == nullptr ? std::nullopt : vantorel::lightsLost(*lights_);
}

void DisplayService::keepLightsAlive() {
    if (lights_ != nullptr) {
        lightsKeepAlive(*lights_, hostNow(host_));
    }
}

std::optional<HostTime> DisplayService::lightsRefreshDue() const {
    return lights_ == nullptr ? std::nullopt : vantorel::lightsRefreshDue(*lights_);
}

// The lights take each change at once, at the moment the model changes,
// except in a strobe run whose hold they follow: then they show what the
// hold lets the screen show, when it does.
void DisplayService::showLights() {
    if (lights_ == nullptr || lightsHeld()) {
        return;
    }
    sendToLights(state_.backgroundRgb());
}

void DisplayService::showHeldLights(ColorNumber color) {
    if (lightsHeld()) {
        sendToLights(CGA_RGB.at(color));
    }
}

bool DisplayService::lightsHeld() const {
    return lightsFollowHold_ && strobeRun_ && state_.mode == ScreenMode::GRAPHICS_40;
}

void DisplayService::sendToLights(std::uint32_t rgb) {
    if (lights_ == nullptr || lightsRgb_ == rgb) {
        return;
    }
    lightsRgb_ = rgb;
    lightsShow(*lights_, rgb, hostNow(host_));
}

}  // namespace vantorel
