#include "host/terminal/raw_mode.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/signals.hpp"

namespace vantorel {

termios rawSettings(const termios& saved) {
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

std::optional<RawMode> RawMode::take(int fd, std::string_view restoreBytes,
                                     std::string_view continueBytes, std::string& why) {
    termios saved{};
    if (tcgetattr(fd, &saved) != 0) {
        why = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        return std::nullopt;
    }
    const termios raw = rawSettings(saved);
    // Armed before the first change, so that every later way out finds what
    // undoes it: every ending, and a stop, give back the bytes and the
    // settings; a continue takes the terminal again.
    EndingStep giveBack;
    giveBack.fd = fd;
    giveBack.bytes = restoreBytes;
    giveBack.terminalSettings = saved;
    armEndingStep(EndingSlot::TERMINAL, giveBack);
    armJobControl(fd, raw, continueBytes);
    tcsetattr(fd, TCSANOW, &raw);
    return RawMode(fd, saved);
}

RawMode::~RawMode() {
    if (held_) {
        takeEndingStepNow(EndingSlot::TERMINAL);
        disarmJobControl();
    }
}

RawMode::RawMode(RawMode&& other) noexcept
    : fd_(other.fd_), saved_(other.saved_), held_(std::exchange(other.held_, false)) {}

void RawMode::setRestoreBytes(std::string_view bytes) {
    if (held_) {
        setEndingBytes(EndingSlot::TERMINAL, bytes);
    }
}

void RawMode::setContinueBytes(std::string_view bytes) {
    if (held_) {
        vantorel::setContinueBytes(bytes);
    }
}

void RawMode::giveBack() {
    if (!held_) {
        return;
    }
    tcsetattr(fd_, TCSAFLUSH, &saved_);
    disarmEndingStep(EndingSlot::TERMINAL);
    disarmJobControl();
    held_ = false;
}

}  // namespace vantorel
