#include "console/key_feed.hpp"

#include <algorithm>
#include <cstdint>

#include "console/program_end.hpp"

namespace vantorel {

namespace {

constexpr std::uint8_t LINE_FEED = 10;

// Keys the line editor never sees. A redirected line ends with a carriage
// return; the line feed that may follow it is no key at all.
bool isPassedOver(KeyPress key, bool redirected) {
    return isDropped(key) || (redirected && key == characterKey(LINE_FEED));
}

}  // namespace

bool isDropped(KeyPress key) {
    return key.kind == KeyPress::Kind::EXTENDED && !isRecognisedScanCode(key.code);
}

HostInput KeyFeed::next(KeyWait wait) {
    // Every read of a key is a wait of the program: the screen catches up,
    // and lights found gone, by now or by the look keeping them alive takes,
    // end the program.
    display_.showPending();
    display_.keepLightsAlive();
    endIfLightsLost(display_);
    if (pending_) {
        const HostInput input = *pending_;
        pending_.reset();
        return input;
    }
    if (wait == KeyWait::BLOCK && display_.lightsRefreshDue()) {
        return waitKeepingLightsAlive();
    }
    // A watch ends in time for the lights' refresh, which the next read
    // sends.
    if (const std::optional<HostTime> refresh = display_.lightsRefreshDue();
        wait.kind == KeyWait::Kind::WATCH && refresh) {
        wait.until = std::min(wait.until, *refresh);
    }
    return hostReadKey(host_, wait);
}

// A key wait with lights that need their frames again: the read ends at
// each refresh, which goes out, and waits on; a key is taken the moment it
// comes.
HostInput KeyFeed::waitKeepingLightsAlive() {
    for (;;) {
        const std::optional<HostTime> refresh = display_.lightsRefreshDue();
        if (!refresh) {
            return hostReadKey(host_, KeyWait::BLOCK);
        }
        const HostInput input = hostReadKey(host_, KeyWait::upTo(*refresh));
        if (input.kind != HostInput::Kind::NONE) {
            return input;
        }
        display_.keepLightsAlive();
        endIfLightsLost(display_);
    }
}

HostInput KeyFeed::nextLineInput(KeyWait wait) {
    for (;;) {
        const HostInput input = next(wait);
        if (input.kind != HostInput::Kind::KEY || !isPassedOver(input.key, redirected())) {
            return input;
        }
    }
}

void KeyFeed::holdBack(const HostInput& input) {
    pending_ = input;
}

void KeyFeed::discardTypeAhead() {
    hostDiscardTypeAhead(host_);
    if (pending_ && pending_->kind == HostInput::Kind::KEY) {
        pending_.reset();
    }
}

}  // namespace vantorel
