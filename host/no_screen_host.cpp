#include "host/no_screen_host.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/fd_io.hpp"
#include "platform/signals.hpp"

namespace vantorel {

NoScreenHost::NoScreenHost(bool inputIsTerminal, const KeySource& keys)
    : keySource_(keys), input_(STDIN_FILENO) {
    if (inputIsTerminal) {
        std::string why;
        if (std::optional<RawMode> taken = RawMode::take(STDIN_FILENO, {}, {}, why)) {
            raw_.emplace(std::move(*taken));
        } else {
            // The program runs on, but the terminal's keys come a line at a
            // time, echoed: the user is told why.
            std::fprintf(stderr, "vantorel: %s; keys are read a line at a time\n", why.c_str());
        }
    }
    if (raw_) {
        input_.setWaitMask(resizeWaitMask());
    }
}

HostInput NoScreenHost::readKey(KeyWait wait) {
    for (;;) {
        // Standard input may be the null device, at its end from the start:
        // only a wait for a key ends there, a poll finds no key.
        const TerminalRead read = input_.next(wait.timeoutMs(now()), wait.watched);
        if (const std::optional<HostInput> input = keyInputOf(read, wait, PolledEnd::NO_KEY)) {
            return *input;
        }
    }
}

HostInput NoScreenHost::watch(KeyWait wait) {
    if (keySource_.isRedirected()) {
        // Standard input is the redirected keys': only what is watched,
        // their descriptor among it, is waited on.
        waitReadable(wait.watched, wait.timeoutMs(now()));
        return HostInput::none();
    }
    return readKey(wait);
}

void NoScreenHost::discardTypeAhead() {
    input_.discard();
}

void NoScreenHost::finish(const DisplayState& /*state*/, ScreenAtEnd /*atEnd*/) {
    if (raw_) {
        raw_->giveBack();
    }
}

}  // namespace vantorel
