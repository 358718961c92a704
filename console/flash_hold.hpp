#pragma once

#include <optional>
#include <vector>

#include "pc/screen_model.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// A change of the background colour at a moment.
struct BackgroundChange {
    HostTime at;
    ColorNumber color = 0;
    friend bool operator==(const BackgroundChange&, const BackgroundChange&) = default;
};

// A colour the hold lets the screen show: when the schedule had it due, and
// when the hold lets it reach the screen (later for a rest held back).
struct HeldColor {
    ColorNumber color = 0;
    HostTime scheduled;
    HostTime at;
    friend bool operator==(const HeldColor&, const HeldColor&) = default;
};

// What the hold made of a colour offered.
struct HoldDecision {
    enum class Kind {
        SHOW,       // the screen shows it now
        UNCHANGED,  // the screen shows it already
        LEAVE_OUT,  // a flash inside a hold: never let through, nor its rest
        HOLD_BACK,  // a rest inside a hold: let through when the hold ends (due())
    };
    Kind kind = Kind::UNCHANGED;
    // A rest held back earlier whose hold ended by the time of the offer:
    // the screen shows it first, at its own time.
    std::optional<HeldColor> restFirst;
    friend bool operator==(const HoldDecision&, const HoldDecision&) = default;
};

// The flash hold of a strobe run. A display shows whole frames: a flash
// shorter than a refresh is seen only when a frame happens to fall inside
// it. So each colour the hold lets through stays for at least the hold time
// before the next one passes:
// - a change after the hold passes at once, on its own deadline;
// - black (the rest) arriving inside a hold passes when the hold ends;
// - a flash arriving inside a hold is left out, and with it its rest, which
//   finds the black already passed or due.
// The flashes that pass keep their deadlines, so the rate and the
// absence of drift are those of the schedule. Times are the schedule's: a
// colour is offered at the time it is due, whenever the program gets to it.
class FlashHold {
public:
    // Holds nothing until started.
    FlashHold() = default;

    // A run begins with `current` on the screen; zero holds nothing.
    void start(HostDuration hold, ColorNumber current);
    void stop();
    // A rest held back will not be let through: the run ends.
    void dropHeldBack() { deferred_.reset(); }
    bool active() const { return active_; }
    HostDuration hold() const { return hold_; }
    // The colour the hold let through last.
    ColorNumber passed() const { return passed_; }

    // The model's background became `color`, due at `at`.
    HoldDecision offer(HostTime at, ColorNumber color);
    // When a black held back is due.
    std::optional<HostTime> due() const;
    // When the colour on the screen has had its hold: before then no change
    // offered can reach the screen. Nullopt when nothing is held.
    std::optional<HostTime> holdEnds() const;
    // When a wait that ends at `deadline` must wake first to show what the
    // hold kept back: the deadline, or the black's due time when earlier.
    HostTime wakeAt(HostTime deadline) const;
    // The black held back, when it is due at `now`.
    std::optional<HeldColor> takeDue(HostTime now);
    // The colour let through last reached the screen at `at` (a present or
    // a write takes its time, a frame begins later): its hold counts from
    // then.
    void holdFrom(HostTime at);

private:
    HostDuration hold_{};
    bool active_ = false;
    ColorNumber passed_ = 0;
    HostTime heldFrom_{};
    // The rest held back, and when the schedule had it due.
    std::optional<HeldColor> deferred_;
};

// What the screen shows for a schedule of background changes (in time
// order) under a hold: the hold rule as one function of its inputs.
std::vector<BackgroundChange> heldChanges(const std::vector<BackgroundChange>& scheduled,
                                          HostDuration hold, ColorNumber currentAtStart);

}  // namespace vantorel
