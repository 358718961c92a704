#include "host/terminal/terminal_host.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/fd_io.hpp"
#include "platform/signals.hpp"

namespace vantorel {

namespace {

constexpr std::string_view CANCEL_SEQUENCE = "\x18";       // CAN ends a sequence cut short
constexpr std::string_view PUSH_KITTY_FLAGS = "\x1b[>1u";  // disambiguate escape codes
constexpr std::string_view POP_KITTY_FLAGS = "\x1b[<u";
constexpr std::string_view BELL = "\a";

bool isReadable(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_WRONLY;
}

std::string setColorSequence(int oscNumber, const std::string& text) {
    return "\x1b]" + std::to_string(oscNumber) + ";" + text + "\x1b\\";
}

}  // namespace

TerminalSettings TerminalSettings::fromEnvironment() {
    TerminalSettings settings;
    const char* term = std::getenv("TERM");
    const char* colorTerm = std::getenv("COLORTERM");
    settings.term = term != nullptr ? term : "";
    settings.colorTerm = colorTerm != nullptr ? colorTerm : "";
    return settings;
}

std::optional<TerminalHost> TerminalHost::open(int inFd, int outFd, std::string& why) {
    return open(inFd, outFd, why, TerminalSettings::fromEnvironment());
}

std::optional<TerminalHost> TerminalHost::open(int inFd, int outFd, std::string& why,
                                               const TerminalSettings& settings) {
    if (outFd < 0 || isatty(outFd) != 1) {
        why = "standard output is not a terminal";
        return std::nullopt;
    }
    const int keysFd = settings.keys.isRedirected() ? -1 : inFd;
    const int ttyFd = keysFd >= 0 && isatty(keysFd) == 1 ? keysFd : outFd;
    std::optional<TerminalHost> host(TerminalHost(keysFd, outFd, ttyFd));
    host->keySource_ = settings.keys;
    if (!host->take(settings, why)) {
        return std::nullopt;
    }
    return host;
}

TerminalHost::TerminalHost(int inFd, int outFd, int ttyFd)
    : inFd_(inFd), outFd_(outFd), ttyFd_(ttyFd), input_(inFd), renderer_(TerminalCaps{}) {}

bool TerminalHost::take(const TerminalSettings& settings, std::string& why) {
    if (settings.assumedCaps) {
        caps_ = *settings.assumedCaps;
    } else if (std::optional<TerminalCaps> found =
                   capsFromTerminfo(settings.term, settings.colorTerm, outFd_, why)) {
        caps_ = *found;
    } else {
        return false;
    }
    probeTimeoutMs_ = settings.probeTimeoutMs;
    std::optional<RawMode> taken = RawMode::take(ttyFd_, restoreBytes(), takeBytes(), why);
    if (!taken) {
        return false;
    }
    raw_.emplace(std::move(*taken));
    input_.setWaitMask(resizeWaitMask());
    write(takeBytes());
    if (!settings.assumedCaps) {
        probe(settings.probeTimeoutMs);
        if (caps_.kittyKeyboard) {
            write(PUSH_KITTY_FLAGS);
        }
    }
    input_.setOptions(DecoderOptions{caps_.kittyKeyboard, caps_.linuxConsole});
    raw_->setRestoreBytes(restoreBytes());
    raw_->setContinueBytes(takeBytes());
    renderer_ = TerminalRenderer(caps_);
    updateSize();
    return true;
}

void TerminalHost::probe(int timeoutMs) {
    if (caps_.linuxConsole) {
        // The console answers no colour query, and would print the text of one.
        caps_.background = BackgroundMethod::LINUX_PALETTE;
        return;
    }
    // Replies come in on the terminal; with the keys redirected, read them
    // from the output side when it is open for reading.
    std::optional<TerminalInput> own;
    TerminalInput* replies = &input_;
    if (inFd_ != ttyFd_) {
        if (!isReadable(outFd_)) {
            return;
        }
        own.emplace(outFd_);
        own->setWaitMask(resizeWaitMask());
        replies = &*own;
    }
    const ProbeReplies first = ask(*replies, PROBE_QUERIES, timeoutMs);
    caps_.answersQueries = first.deviceAttributes;
    caps_.kittyKeyboard = first.kittyFlags;
    if (first.background) {
        caps_.background = BackgroundMethod::DEFAULT_COLORS;
        caps_.savedBackground = *first.background;
        caps_.savedForeground = first.foreground.value_or("");
        return;
    }
    if (!first.deviceAttributes) {
        return;  // nothing answers: every cell carries its colours
    }
    // The colours may be unknown rather than unsupported: set them and ask
    // again. From here on a signal resets them too.
    caps_.background = BackgroundMethod::DEFAULT_COLORS;
    raw_->setRestoreBytes(restoreBytes());
    if (ask(*replies, SET_AND_QUERY_COLORS, timeoutMs).background) {
        return;  // resetting them at the end gives the terminal its own back
    }
    caps_.background = BackgroundMethod::REPAINT;
    write(RESET_DEFAULT_COLORS);
}

ProbeReplies TerminalHost::ask(TerminalInput& replies, std::string_view queries, int timeoutMs) {
    write(queries);
    ProbeReplies answers;
    const long long deadline = monotonicMs() + timeoutMs;
    while (!answers.deviceAttributes) {
        const long long left = deadline - monotonicMs();
        if (left <= 0) {
            break;
        }
        const TerminalRead read = replies.next(static_cast<int>(left));
        if (read.kind == TerminalRead::Kind::INTERRUPTED) {
            continue;
        }
        if (read.kind != TerminalRead::Kind::EVENT) {
            break;
        }
        if (!answers.take(read.event) && read.event.kind == TerminalEvent::Kind::KEY &&
            &replies == &input_) {
            typedAhead_.push_back(read.event.key);
        }
    }
    return answers;
}

// What the terminal is given at the start and again after a stop; the
// picture follows.
std::string TerminalHost::takeBytes() const {
    std::string bytes;
    if (caps_.alternateScreen) {
        bytes += ENTER_ALTERNATE_SCREEN;
    }
    if (caps_.cursorVisibility) {
        bytes += HIDE_CURSOR;
    }
    bytes += AUTOWRAP_OFF;
    if (caps_.kittyKeyboard) {
        bytes += PUSH_KITTY_FLAGS;
    }
    return bytes;
}

// What undoes takeBytes() and the colours, for every way out: the end of the
// run, a signal, a stop. `closingScreen` is drawn on the normal screen
// before the cursor and the line wrapping come back.
std::string TerminalHost::giveBackBytes(std::string_view colors,
                                        std::string_view closingScreen) const {
    // Written from a signal handler, maybe right into the middle of a
    // sequence: CAN ends that one first.
    std::string bytes(CANCEL_SEQUENCE);
    bytes += END_FRAME;
    if (caps_.kittyKeyboard) {
        bytes += POP_KITTY_FLAGS;  // the alternate screen has its own flags
    }
    bytes += colors;
    bytes += RESET_ATTRIBUTES;
    // Without an alternate screen (the Linux console) the picture is cleared.
    bytes += caps_.alternateScreen ? LEAVE_ALTERNATE_SCREEN : CLEAR_SCREEN;
    bytes += closingScreen;
    bytes += cursorShapeSequence(CursorShape::HIDDEN, caps_.linuxConsole);
    if (caps_.cursorVisibility) {
        bytes += SHOW_CURSOR;
    }
    bytes += AUTOWRAP_ON;
    return bytes;
}

// The terminal's own default colours again: reset, and where the terminal
// told them at the start and the restore cannot ask whether the reset was
// honoured, set as they were.
std::string TerminalHost::restoreBytes() const {
    std::string colors;
    if (caps_.background == BackgroundMethod::DEFAULT_COLORS) {
        colors += RESET_DEFAULT_COLORS;
        if (!caps_.savedForeground.empty()) {
            colors += setColorSequence(10, caps_.savedForeground);
        }
        if (!caps_.savedBackground.empty()) {
            colors += setColorSequence(11, caps_.savedBackground);
        }
    } else if (caps_.background == BackgroundMethod::LINUX_PALETTE) {
        colors += RESET_LINUX_PALETTE;
    }
    return giveBackBytes(colors, {});
}

// The closing screen is 80-column text, the terminal's own state at start:
// it is drawn on the normal screen, at the top left, in colours of its own
// (the default ones are the user's again).
std::string TerminalHost::closingScreenBytes(const DisplayState& state) const {
    TerminalCaps normalScreen = caps_;
    normalScreen.background = BackgroundMethod::REPAINT;
    TerminalRenderer closingScreen(normalScreen, Placement::TOP_LEFT);
    closingScreen.resize(renderer_.columns(), renderer_.rows());
    std::string out;
    closingScreen.show(state, out);
    out += RESET_ATTRIBUTES;
    return out;
}

// Where the reset of the default colours is not honoured, the colours read
// at the start are set again.
void TerminalHost::mendColors() {
    if (caps_.background != BackgroundMethod::DEFAULT_COLORS ||
        (caps_.savedForeground.empty() && caps_.savedBackground.empty())) {
        return;
    }
    ProbeReplies now;
    if (caps_.answersQueries && inFd_ == ttyFd_) {
        now = ask(input_, QUERY_DEFAULT_COLORS, probeTimeoutMs_);
    }
    std::string again;
    if (!caps_.savedForeground.empty() && now.foreground != caps_.savedForeground) {
        again += setColorSequence(10, caps_.savedForeground);
    }
    if (!caps_.savedBackground.empty() && now.background != caps_.savedBackground) {
        again += setColorSequence(11, caps_.savedBackground);
    }
    write(again);
}

void TerminalHost::updateSize() {
    winsize size{};
    if (ioctl(outFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        renderer_.resize(size.ws_col, size.ws_row);
    } else {
        renderer_.resize(MAX_COLUMNS, ROWS);
    }
}

// After a resize, or a stop in which the terminal showed something else,
// everything is drawn again; true when it needs to be.
bool TerminalHost::followTerminal() {
    const bool continued = takeContinueNotice();
    if (continued) {
        renderer_.forget();
    }
    if (!takeResizeNotice() && !continued) {
        return false;
    }
    updateSize();
    return true;
}

void TerminalHost::redrawIfNeeded() {
    if (!followTerminal()) {
        return;
    }
    out_.clear();
    renderer_.redraw(out_);
    write(out_);
}

void TerminalHost::show(const DisplayState& state) {
    if (!raw_) {
        return;
    }
    // After a resize or a stop the output below draws everything.
    followTerminal();
    backgroundBehind_.reset();
    out_.clear();
    renderer_.show(state, out_);
    write(out_);
}

void TerminalHost::showBackground(const RunColor& color) {
    const ColorNumber background = color.color;
    if (!raw_) {
        return;
    }
    redrawIfNeeded();
    backgroundBehind_ = background;
    writeBackgroundIfReady();
}

HostInput TerminalHost::waitUntil(HostTime time, HostDuration watched) {
    constexpr std::chrono::milliseconds OUTPUT_RETRY{1};
    for (;;) {
        redrawIfNeeded();
        writeBackgroundIfReady();
        const HostTime at = now();
        if (at >= time) {
            return HostInput::none();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(time - at);
        if (backgroundBehind_ && left >= OUTPUT_RETRY) {
            // The terminal is behind: look again as soon as it takes more.
            pollfd request{outFd_, POLLOUT, 0};
            ::poll(&request, 1, static_cast<int>(OUTPUT_RETRY.count()));
            continue;
        }
        sleepUntilPrecisely(time, watched);
    }
}

void TerminalHost::writeBackgroundIfReady() {
    if (!backgroundBehind_ || outputGone_) {
        return;
    }
    pollfd request{outFd_, POLLOUT, 0};
    if (::poll(&request, 1, 0) != 1 || (request.revents & POLLOUT) == 0) {
        return;
    }
    out_.clear();
    renderer_.showBackground(*backgroundBehind_, out_);
    backgroundBehind_.reset();
    write(out_);
    presentedAt_ = now();
}

void TerminalHost::beep() {
    if (raw_) {
        write(BELL);
    }
}

HostInput TerminalHost::readKey(KeyWait wait) {
    if (!typedAhead_.empty()) {
        const KeyPress key = typedAhead_.front();
        typedAhead_.pop_front();
        return HostInput::of(key);
    }
    // With the keys elsewhere the terminal's input is not read; a watch
    // still waits, on what it watches, and a resize still redraws.
    if (inFd_ < 0 && wait.kind != KeyWait::Kind::WATCH) {
        return wait.waits() ? HostInput::endOfInput() : HostInput::none();
    }
    const PolledEnd polledEnd = inFd_ < 0 ? PolledEnd::NO_KEY : PolledEnd::END_OF_INPUT;
    for (;;) {
        redrawIfNeeded();
        const TerminalRead read = input_.next(wait.timeoutMs(now()), wait.watched);
        if (read.kind == TerminalRead::Kind::EVENT &&
            read.event.kind == TerminalEvent::Kind::UNMAPPABLE) {
            beep();
        }
        if (const std::optional<HostInput> input = keyInputOf(read, wait, polledEnd)) {
            return *input;
        }
    }
}

HostInput TerminalHost::idle() {
    redrawIfNeeded();
    return HostInput::none();
}

void TerminalHost::discardTypeAhead() {
    typedAhead_.clear();
    input_.discard();
}

void TerminalHost::finish(const DisplayState& state, ScreenAtEnd atEnd) {
    if (!raw_) {
        return;
    }
    backgroundBehind_.reset();
    const std::string_view colors =
        caps_.background == BackgroundMethod::DEFAULT_COLORS  ? RESET_DEFAULT_COLORS
        : caps_.background == BackgroundMethod::LINUX_PALETTE ? RESET_LINUX_PALETTE
                                                              : std::string_view{};
    write(giveBackBytes(
        colors, atEnd == ScreenAtEnd::KEEP_PICTURE ? closingScreenBytes(state) : std::string{}));
    mendColors();
    raw_->giveBack();
    raw_.reset();
}

void TerminalHost::write(std::string_view bytes) {
    if (outputGone_ || bytes.empty()) {
        return;
    }
    if (!writeAll(outFd_, bytes, WAIT_FOR_ROOM_FOREVER).complete(bytes)) {
        outputGone_ = true;  // hung up: the input side reports the end
    }
}

}  // namespace vantorel
