#pragma once

#include <termios.h>

#include <optional>
#include <string>

#include "console/host/host_input.hpp"
#include "console/host/terminal_keys.hpp"
#include "console/screen_model.hpp"

namespace vantorel {

// Shown in nothing: the host when standard output is not a terminal and no
// graphical display is there. The transcript is the only output; keys come
// from the terminal on standard input when there is one.
class NoScreenHost {
public:
    NoScreenHost();
    ~NoScreenHost();
    NoScreenHost(const NoScreenHost&) = delete;
    NoScreenHost& operator=(const NoScreenHost&) = delete;
    NoScreenHost(NoScreenHost&& other) noexcept;
    NoScreenHost& operator=(NoScreenHost&&) = delete;

    void show(const DisplayState& /*state*/) {}
    void beep() {}
    HostInput readKey(KeyWait wait);
    HostInput idle() { return HostInput::none(); }
    void discardTypeAhead();
    void finish(const DisplayState& state, bool normalEnd);

private:
    void restoreTerminal();

    std::optional<termios> savedTermios_;
    std::string pending_;
    long long pendingSinceMs_ = 0;
    bool atEnd_ = false;
};

}  // namespace vantorel
