#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// A terminal in raw mode: every key arrives as its bytes, nothing is echoed,
// and Ctrl-C, Ctrl-Z and Ctrl-\ are keys like any other. Its settings are
// given back by giveBack(), by the destructor when that was not reached, and
// by the prepared restore on the signals that end or stop the program. Every
// host that changes a terminal's modes holds one.
class RawMode {
public:
    // Puts fd into raw mode, armed first with `restoreBytes`, the bytes that
    // undo what the holder is about to write, and `continueBytes`, those that
    // write it again after a stop (platform/signals: the terminal's ending
    // step and its job control). Fails, with the reason in `why`, when fd's
    // settings cannot be read.
    static std::optional<RawMode> take(int fd, std::string_view restoreBytes,
                                       std::string_view continueBytes, std::string& why);

    ~RawMode();
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
    RawMode(RawMode&& other) noexcept;
    RawMode& operator=(RawMode&&) = delete;

    // What a signal writes before it gives the settings back, and what
    // brings the screen back after a stop (the redraw itself is the
    // holder's, see takeContinueNotice()).
    void setRestoreBytes(std::string_view bytes);
    void setContinueBytes(std::string_view bytes);
    // The settings as they were, after the holder wrote its own ending; the
    // signals no longer touch the terminal.
    void giveBack();

private:
    RawMode(int fd, const termios& saved) : fd_(fd), saved_(saved) {}

    int fd_;
    termios saved_;
    bool held_ = true;
};

// The raw settings made from a terminal's own.
termios rawSettings(const termios& saved);

}  // namespace vantorel
