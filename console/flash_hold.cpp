/*
 * Thins out background changes so that, while a hold is active, a colour let through keeps the
 * screen for a minimum time. offer() judges each colour against heldFrom_, where the running hold
 * began, and passed_, the colour last let through. At most one black waits in deferred_, until
 * takeDue() or the next offer releases it. Offers are expected in time order.
 */
#include "console/flash_hold.hpp"

namespace vantorel {

namespace {

constexpr ColorNumber REST_COLOR = 0;

}  // namespace

void FlashHold::start(HostDuration hold, ColorNumber current) {
    hold_ = hold;
    active_ = hold > HostDuration::zero();
    passed_ = current;
    // What was on the screen before the run is held by nothing.
    heldFrom_ = HostTime::min();
    deferred_.reset();
}

void FlashHold::stop() {
    active_ = false;
    deferred_.reset();
}

HoldDecision FlashHold::offer(HostTime at, ColorNumber color) {
    HoldDecision decision;
    if (!active_) {
        decision.kind = color == passed_ ? HoldDecision::Kind::UNCHANGED : HoldDecision::Kind::SHOW;
        passed_ = color;
        return decision;
    }
    // Comes before the hold test because it moves heldFrom_ and passed_. With a 20 ms hold, a
    // flash at 0 and black at 5, a flash offered at 30 first releases the black at 20, then is
    // left out, as the black holds until 40.
    decision.restFirst = takeDue(at);
    const bool held = heldFrom_ != HostTime::min() && at < heldFrom_ + hold_;
    if (!held) {
        decision.kind = color == passed_ ? HoldDecision::Kind::UNCHANGED : HoldDecision::Kind::SHOW;
        passed_ = color;
        // A repeated colour does not restart the hold.
        heldFrom_ = decision.kind == HoldDecision::Kind::SHOW ? at : heldFrom_;
    } else if (color != REST_COLOR) {
        decision.kind = HoldDecision::Kind::LEAVE_OUT;
    } else if (passed_ != REST_COLOR && !deferred_) {
        deferred_ = HeldColor{color, at, heldFrom_ + hold_};
        decision.kind = HoldDecision::Kind::HOLD_BACK;
    } else {
        // The rest of a flash left out finds the black passed or due.
        decision.kind = HoldDecision::Kind::UNCHANGED;
    }
    return decision;
}

std::optional<HostTime> FlashHold::due() const {
    if (!active_ || !deferred_) {
        return std::nullopt;
    }
    return heldFrom_ + hold_;
}

std::optional<HostTime> FlashHold::holdEnds() const {
    if (!active_ || hold_ <= HostDuration::zero()) {
        return std::nullopt;
    }
    return heldFrom_ + hold_;
}

HostTime FlashHold::wakeAt(HostTime deadline) const {
    const std::optional<HostTime> when = due();
    return when && *when < deadline ? *when : deadline;
}

std::optional<HeldColor> FlashHold::takeDue(HostTime now) {
    const std::optional<HostTime> when = due();
    if (!when || now < *when) {
        return std::nullopt;
    }
    HeldColor rest = *deferred_;
    // Replaces the time stored with the black, since holdFrom() may have moved the hold later
    // meanwhile.
    rest.at = *when;
    passed_ = rest.color;
    // Its own hold counts from when it was due, as the screen shows it then.
    heldFrom_ = *when;
    deferred_.reset();
    return rest;
}

// Moves the hold only later, and a waiting black's due time with it; before the first colour
// passes there is no hold to move.
void FlashHold::holdFrom(HostTime at) {
    if (active_ && heldFrom_ != HostTime::min() && at > heldFrom_) {
        heldFrom_ = at;
    }
}

std::vector<BackgroundChange> heldChanges(const std::vector<BackgroundChange>& scheduled,
                                          HostDuration hold, ColorNumber currentAtStart) {
    FlashHold rule;
    rule.start(hold, currentAtStart);
    std::vector<BackgroundChange> passed;
    for (const BackgroundChange& change : scheduled) {
        // Released here because the loop reads only the kind of offer()'s decision, not its
        // restFirst.
        if (const std::optional<HostTime> due = rule.due(); due && *due <= change.at) {
            passed.push_back({*due, rule.takeDue(*due)->color});
        }
        if (rule.offer(change.at, change.color).kind == HoldDecision::Kind::SHOW) {
            passed.push_back({change.at, change.color});
        }
    }
    // A schedule can end inside a hold, with one black still waiting.
    if (const std::optional<HostTime> due = rule.due()) {
        passed.push_back({*due, rule.takeDue(*due)->color});
    }
    return passed;
}

}  // namespace vantorel
