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

// The flash hold of a strobe run. A display shows whole frames: a flash
// shorter than a refresh is seen only when a frame happens to fall inside
// it. So each colour shown stays for at least the hold time before the next
// one is shown:
// - a change after the hold is shown at once, on its own deadline;
// - black (the rest) arriving inside a hold is shown when the hold ends;
// - a flash arriving inside a hold is left out, and with it its rest, which
//   finds the black already shown or due.
// The flashes that are shown keep their deadlines, so the rate and the
// absence of drift are those of the schedule.
class FlashHold {
public:
    // Holds nothing until started.
    FlashHold() = default;

    // A run begins with `shown` on the screen; zero holds nothing.
    void start(HostDuration hold, ColorNumber shown);
    void stop();
    bool active() const { return active_; }
    // The colour the screen shows under the hold.
    ColorNumber shown() const { return shown_; }

    // The model's background became `color` at `now`: the colour the screen
    // must show now, or nullopt when it keeps what it shows.
    std::optional<ColorNumber> offer(HostTime now, ColorNumber color);
    // When a black held back is due.
    std::optional<HostTime> due() const;
    // When the colour on the screen has had its hold: before then no change
    // offered can reach the screen. Nullopt when nothing is held.
    std::optional<HostTime> holdEnds() const;
    // When a wait that ends at `deadline` must wake first to show what the
    // hold kept back: the deadline, or the black's due time when earlier.
    HostTime wakeAt(HostTime deadline) const;
    // The black held back, when it is due at `now`.
    std::optional<ColorNumber> takeDue(HostTime now);
    // The screen really showed the last colour given at `at` (a present or
    // a write takes its time): its hold counts from then.
    void shownAt(HostTime at);

private:
    HostDuration hold_{};
    bool active_ = false;
    ColorNumber shown_ = 0;
    HostTime shownAt_{};
    std::optional<ColorNumber> deferred_;
};

// What the screen shows for a schedule of background changes (in time
// order) under a hold: the hold rule as one function of its inputs.
std::vector<BackgroundChange> heldChanges(const std::vector<BackgroundChange>& scheduled,
                                          HostDuration hold, ColorNumber shownAtStart);

}  // namespace vantorel
