#include "host/terminal/raw_mode.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include "host/terminal/terminal_restore.hpp"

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
    // undoes it.
    if (!armTerminalRestore(fd, saved, raw, restoreBytes) ||
        !setTerminalContinueBytes(continueBytes)) {
        disarmTerminalRestore();
        why = "the bytes that give the terminal back do not fit the signal handler's room";
        return std::nullopt;
    }
    tcsetattr(fd, TCSANOW, &raw);
    return RawMode(fd, saved);
}

RawMode::~RawMode() {
    if (held_) {
        restoreTerminalNow();
    }
}

RawMode::RawMode(RawMode&& other) noexcept
    : fd_(other.fd_), saved_(other.saved_), held_(std::exchange(other.held_, false)) {}

// Bytes that do not fit leave the old ones, which gave back the terminal as
// it was a moment ago: better than a cut sequence.
void RawMode::setRestoreBytes(std::string_view bytes) {
    if (held_) {
        static_cast<void>(setTerminalRestoreBytes(bytes));
    }
}

void RawMode::setContinueBytes(std::string_view bytes) {
    if (held_) {
        static_cast<void>(setTerminalContinueBytes(bytes));
    }
}

void RawMode::giveBack() {
    if (!held_) {
        return;
    }
    tcsetattr(fd_, TCSAFLUSH, &saved_);
    disarmTerminalRestore();
    held_ = false;
}

}  // namespace vantorel
