#include "host/no_screen_host.hpp"

#include <unistd.h>

#include <string>

#include "host/terminal/terminal_restore.hpp"

namespace vantorel {

NoScreenHost::NoScreenHost(bool inputIsTerminal) : input_(STDIN_FILENO) {
    if (inputIsTerminal) {
        std::string why;
        if (std::optional<RawMode> taken = RawMode::take(STDIN_FILENO, {}, {}, why)) {
            raw_.emplace(std::move(*taken));
        }
    }
    if (raw_) {
        input_.setWaitMask(resizeWaitMask());
    }
}

HostInput NoScreenHost::readKey(KeyWait wait) {
    for (;;) {
        const TerminalRead read = input_.next(wait == KeyWait::POLL ? 0 : -1);
        switch (read.kind) {
            case TerminalRead::Kind::EVENT:
                if (read.event.kind == TerminalEvent::Kind::KEY) {
                    return HostInput::of(read.event.key);
                }
                break;
            case TerminalRead::Kind::INTERRUPTED:
                break;
            case TerminalRead::Kind::NOTHING:
                return HostInput::none();
            case TerminalRead::Kind::END:
                return wait == KeyWait::BLOCK ? HostInput::endOfInput() : HostInput::none();
        }
    }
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
