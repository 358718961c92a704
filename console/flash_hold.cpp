/*
 * Limits how fast the background colour can change by keeping each shown colour up for a minimum
 * time. offer() takes the schedule's changes and either passes one on, defers a black or drops a
 * flash. A deferred black comes out through takeDue(), which a later offer() also calls first.
 * heldChanges() runs the same object over a whole schedule with no real clock.
 */
#include "console/flash_hold.hpp"

namespace vantorel {

namespace {

constexpr ColorNumber REST_COLOR = 0;

}  // namespace

void FlashHold::start(HostDuration hold, ColorNumber shown) {
    hold_ = hold;
    active_ = hold > HostDuration::zero();
    shown_ = shown;
    // What was on the screen before the run is held by nothing.
    shownAt_ = HostTime::min();
    deferred_.reset();
}

void FlashHold::stop() {
    active_ = false;
    deferred_.reset();
}

std::optional<ColorNumber> FlashHold::offer(HostTime now, ColorNumber color) {
    if (!active_) {
        shown_ = color;
        return color;
    }
    // A black already due goes first and starts its own hold at its due time, so it can still keep
    // the new colour out.
    std::optional<ColorNumber> show = takeDue(now);
    const bool held = shownAt_ != HostTime::min() && now < shownAt_ + hold_;
    if (!held) {
        if (color != shown_) {
            shown_ = color;
            shownAt_ = now;
            show = color;
        }
        return show;
    }
    // With a hold of 50 ms and white shown at 0, black at 20 is deferred to 50, white at 40 is
    // dropped, and black at 60 finds black already shown.
    if (color == REST_COLOR && shown_ != REST_COLOR) {
        deferred_ = color;
    }
    return show;
}

std::optional<HostTime> FlashHold::due() const {
    if (!active_ || !deferred_) {
        return std::nullopt;
    }
    return shownAt_ + hold_;
}

std::optional<HostTime> FlashHold::holdEnds() const {
    if (!active_ || hold_ <= HostDuration::zero()) {
        return std::nullopt;
    }
    return shownAt_ + hold_;
}

HostTime FlashHold::wakeAt(HostTime deadline) const {
    const std::optional<HostTime> when = due();
    return when && *when < deadline ? *when : deadline;
}

std::optional<ColorNumber> FlashHold::takeDue(HostTime now) {
    const std::optional<HostTime> when = due();
    if (!when || now < *when) {
        return std::nullopt;
    }
    shown_ = *deferred_;
    // Its own hold counts from when it was due, as the screen shows it then.
    shownAt_ = *when;
    deferred_.reset();
    return shown_;
}

void FlashHold::shownAt(HostTime at) {
    // Only moves the start later, which also moves the due time of a deferred black. Before the
    // run's first change there is no hold to move.
    if (active_ && shownAt_ != HostTime::min() && at > shownAt_) {
        shownAt_ = at;
    }
}

std::vector<BackgroundChange> heldChanges(const std::vector<BackgroundChange>& scheduled,
                                          HostDuration hold, ColorNumber shownAtStart) {
    FlashHold rule;
    rule.start(hold, shownAtStart);
    std::vector<BackgroundChange> shown;
    for (const BackgroundChange& change : scheduled) {
        const std::optional<HostTime> due = rule.due();
        if (due && *due <= change.at) {
            shown.push_back({*due, *rule.takeDue(*due)});
        }
        if (const std::optional<ColorNumber> color = rule.offer(change.at, change.color)) {
            shown.push_back({change.at, *color});
        }
    }
    // A black still held after the last change would otherwise be missing from the result.
    if (const std::optional<HostTime> due = rule.due()) {
        shown.push_back({*due, *rule.takeDue(*due)});
    }
    return shown;
}

}  // namespace vantorel
