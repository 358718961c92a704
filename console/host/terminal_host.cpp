#include "console/host/terminal_host.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "console/host/terminal_restore.hpp"

namespace vantorel {

namespace {

constexpr std::string_view CANCEL_SEQUENCE = "\x18";       // CAN ends a sequence cut short
constexpr std::string_view PUSH_KITTY_FLAGS = "\x1b[>1u";  // disambiguate escape codes
constexpr std::string_view POP_KITTY_FLAGS = "\x1b[<u";
constexpr std::string_view BELL = "\a";

termios rawMode(const termios& saved) {
    termios raw = saved;
    // Ctrl-C, Ctrl-Z, Ctrl-\, Ctrl-S, Ctrl-Q and Ctrl-V arrive as their
    // codes; Enter as 13. Output processing stays, for anything written to
    // standard error meanwhile; the picture itself never writes a line feed.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

bool isReadable(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_WRONLY;
}

std::string setColorSequence(int oscNumber, const std::string& text) {
    return "\x1b]" + std::to_string(oscNumber) + ";" + text + "\x1b\\";
}

// Whether the model holds a picture worth leaving on the screen.
bool showsSomething(const DisplayState& state) {
    for (int row = 1; row <= ROWS; ++row) {
        for (int column = 1; column <= state.width; ++column) {
            const std::uint8_t c = state.cell(row, column).character;
            if (c != ' ' && c != 0 && c != 255) {
                return true;
            }
        }
    }
    return false;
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
    const int ttyFd = inFd >= 0 && isatty(inFd) == 1 ? inFd : outFd;
    termios saved{};
    if (tcgetattr(ttyFd, &saved) != 0) {
        why = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::optional<TerminalHost> host(TerminalHost(inFd, outFd, ttyFd, saved));
    host->take(settings);
    return host;
}

TerminalHost::TerminalHost(int inFd, int outFd, int ttyFd, const termios& saved)
    : inFd_(inFd),
      outFd_(outFd),
      ttyFd_(ttyFd),
      saved_(saved),
      input_(inFd),
      renderer_(TerminalCaps{}) {}

TerminalHost::TerminalHost(TerminalHost&& other) noexcept
    : inFd_(other.inFd_),
      outFd_(other.outFd_),
      ttyFd_(other.ttyFd_),
      saved_(other.saved_),
      caps_(std::move(other.caps_)),
      probeTimeoutMs_(other.probeTimeoutMs_),
      input_(std::move(other.input_)),
      renderer_(std::move(other.renderer_)),
      typedAhead_(std::move(other.typedAhead_)),
      out_(std::move(other.out_)),
      active_(std::exchange(other.active_, false)),
      outputGone_(other.outputGone_) {}

TerminalHost::~TerminalHost() {
    if (active_) {
        restoreTerminalNow();
    }
}

void TerminalHost::take(const TerminalSettings& settings) {
    caps_.depth = colorDepthFor(settings.term, settings.colorTerm);
    caps_.linuxConsole = isLinuxConsole(settings.term);
    probeTimeoutMs_ = settings.probeTimeoutMs;
    // Armed before the first change, so that every later way out finds the
    // bytes that undo it.
    armTerminalRestore(ttyFd_, saved_, restoreBytes());
    active_ = true;
    const termios raw = rawMode(saved_);
    tcsetattr(ttyFd_, TCSANOW, &raw);
    input_.setWaitMask(resizeWaitMask());

    std::string start(ENTER_ALTERNATE_SCREEN);
    start += HIDE_CURSOR;
    start += AUTOWRAP_OFF;
    write(start);
    if (settings.assumedCaps) {
        caps_ = *settings.assumedCaps;
    } else {
        probe(settings.probeTimeoutMs);
    }
    if (caps_.kittyKeyboard) {
        write(PUSH_KITTY_FLAGS);
    }
    input_.setOptions(DecoderOptions{caps_.kittyKeyboard, caps_.linuxConsole, false});
    setTerminalRestoreBytes(restoreBytes());
    renderer_ = TerminalRenderer(caps_);
    updateSize();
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
    setTerminalRestoreBytes(restoreBytes());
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
        if (!answers.take(read.event, read.bytes) && read.event.kind == TerminalEvent::Kind::KEY &&
            &replies == &input_) {
            typedAhead_.push_back(read.event.key);
        }
    }
    return answers;
}

std::string TerminalHost::restoreBytes() const {
    // Written from a signal handler, maybe right into the middle of a
    // sequence: CAN ends that one first.
    std::string bytes(CANCEL_SEQUENCE);
    bytes += END_FRAME;
    if (caps_.kittyKeyboard) {
        bytes += POP_KITTY_FLAGS;  // the alternate screen has its own flags
    }
    if (caps_.background == BackgroundMethod::DEFAULT_COLORS) {
        bytes += RESET_DEFAULT_COLORS;
        if (!caps_.savedForeground.empty()) {
            bytes += setColorSequence(10, caps_.savedForeground);
        }
        if (!caps_.savedBackground.empty()) {
            bytes += setColorSequence(11, caps_.savedBackground);
        }
    } else if (caps_.background == BackgroundMethod::LINUX_PALETTE) {
        bytes += RESET_LINUX_PALETTE;
    }
    bytes += RESET_ATTRIBUTES;
    bytes += cursorShapeSequence(CursorShape::HIDDEN, caps_.linuxConsole);
    bytes += SHOW_CURSOR;
    bytes += AUTOWRAP_ON;
    // The Linux console has no alternate screen: the picture is cleared.
    bytes += caps_.linuxConsole ? CLEAR_SCREEN : LEAVE_ALTERNATE_SCREEN;
    return bytes;
}

void TerminalHost::giveColorsBack() {
    if (caps_.background == BackgroundMethod::LINUX_PALETTE) {
        write(RESET_LINUX_PALETTE);
        return;
    }
    if (caps_.background != BackgroundMethod::DEFAULT_COLORS) {
        return;
    }
    write(RESET_DEFAULT_COLORS);
    if (caps_.savedForeground.empty() && caps_.savedBackground.empty()) {
        return;
    }
    // Where the reset is not honoured, the colours read at the start are set
    // again.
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

void TerminalHost::followResize() {
    if (!takeResizeNotice()) {
        return;
    }
    updateSize();
    out_.clear();
    renderer_.redraw(out_);
    write(out_);
}

void TerminalHost::show(const DisplayState& state) {
    if (!active_) {
        return;
    }
    if (takeResizeNotice()) {
        updateSize();  // the output below draws everything
    }
    out_.clear();
    renderer_.show(state, out_);
    write(out_);
}

void TerminalHost::beep() {
    if (active_) {
        write(BELL);
    }
}

HostInput TerminalHost::readKey(KeyWait wait) {
    if (!typedAhead_.empty()) {
        const KeyPress key = typedAhead_.front();
        typedAhead_.pop_front();
        return HostInput::of(key);
    }
    if (inFd_ < 0) {
        return wait == KeyWait::BLOCK ? HostInput::endOfInput() : HostInput::none();
    }
    for (;;) {
        followResize();
        const TerminalRead read = input_.next(wait == KeyWait::POLL ? 0 : -1);
        switch (read.kind) {
            case TerminalRead::Kind::EVENT:
                if (read.event.kind == TerminalEvent::Kind::KEY) {
                    return HostInput::of(read.event.key);
                }
                if (read.event.kind == TerminalEvent::Kind::UNMAPPABLE) {
                    beep();
                }
                break;  // replies to our queries are never keys
            case TerminalRead::Kind::NOTHING:
                return HostInput::none();
            case TerminalRead::Kind::INTERRUPTED:
                break;
            case TerminalRead::Kind::END:
                return HostInput::endOfInput();
        }
    }
}

HostInput TerminalHost::idle() {
    followResize();
    return HostInput::none();
}

void TerminalHost::discardTypeAhead() {
    typedAhead_.clear();
    input_.discard();
}

void TerminalHost::finish(const DisplayState& state, bool normalEnd) {
    if (!active_) {
        return;
    }
    // The closing screen is 80-column text, the terminal's own state at
    // start: it stays, drawn on the normal screen. Anything else goes with
    // the alternate screen and leaves the user's screen as it was.
    const bool closing = normalEnd && showsSomething(state);
    if (caps_.kittyKeyboard) {
        write(POP_KITTY_FLAGS);
    }
    giveColorsBack();
    std::string out(RESET_ATTRIBUTES);
    out += caps_.linuxConsole ? CLEAR_SCREEN : LEAVE_ALTERNATE_SCREEN;
    if (closing) {
        TerminalCaps normalScreen = caps_;
        normalScreen.background = BackgroundMethod::REPAINT;  // its colours are the user's again
        TerminalRenderer closingScreen(normalScreen, Placement::TOP_LEFT);
        closingScreen.resize(renderer_.columns(), renderer_.rows());
        closingScreen.show(state, out);
        out += RESET_ATTRIBUTES;
    }
    out += cursorShapeSequence(CursorShape::HIDDEN, caps_.linuxConsole);
    out += SHOW_CURSOR;
    out += AUTOWRAP_ON;
    write(out);
    tcsetattr(ttyFd_, TCSAFLUSH, &saved_);
    disarmTerminalRestore();
    active_ = false;
}

void TerminalHost::write(std::string_view bytes) {
    while (!bytes.empty() && !outputGone_) {
        const ssize_t written = ::write(outFd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd request{outFd_, POLLOUT, 0};
            ::poll(&request, 1, -1);
            continue;
        }
        outputGone_ = true;  // hung up: the input side reports the end
    }
}

}  // namespace vantorel
