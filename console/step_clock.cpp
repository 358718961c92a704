#include "console/step_clock.hpp"

#include "console/program_end.hpp"

namespace vantorel {

namespace {

// A schedule this far behind (the process was stopped) starts afresh rather
// than rushing through the phases it missed.
constexpr std::chrono::seconds RESYNC_AFTER{1};
// A flash and a rest.
constexpr int PHASES_PER_CYCLE = 2;

}  // namespace

void StepClock::startRun() {
    deadline_ = display_.startStrobeRun();
    ++runsStarted_;
}

void StepClock::endRun() {
    display_.endStrobeRun();
}

void StepClock::waitSteps(StepCount steps) {
    // Even a phase of no steps is shown: the flash of preset 0 is set and
    // at once replaced by black, and the flash hold decides what the screen
    // shows.
    display_.showPending();
    endIfLightsLost(display_);
    if (steps > 0) {
        timelessPhases_ = 0;
        deadline_ += STEP_DURATION * steps;
        const HostTime now = hostNow(host_);
        if (now > deadline_ + RESYNC_AFTER) {
            deadline_ = now;
        }
    }
    if (steps <= 0 && ++timelessPhases_ >= PHASES_PER_CYCLE) {
        waitOutTheHold();
    }
    if (display_.waitUntil(deadline_, watchedMargin_).kind == HostInput::Kind::CLOSE) {
        // Closing the window ends the program at once, even in a long cycle.
        endAtClose(display_);
    }
    if (trace_ != nullptr && steps > 0) {
        trace_->push_back({deadline_, hostNow(host_)});
    }
}

// A whole cycle without a step (M 0 0) has no time to keep, and under the
// flash hold nothing it sets can reach the screen before the colour let
// through has had its hold: wait for that rather than spin through changes no one
// sees. The next phases count from there. With no hold the cycles run as
// fast as they go, except under real-time priority: a thread there that
// never sleeps would keep everything of normal priority (the display
// server, the terminal) off its processor, so each such cycle takes a step.
void StepClock::waitOutTheHold() {
    std::optional<HostTime> holdEnds = display_.holdEnds();
    if (!holdEnds && watchedMargin_ > HostDuration::zero()) {
        holdEnds = hostNow(host_) + STEP_DURATION;
    }
    if (holdEnds && *holdEnds > deadline_) {
        deadline_ = *holdEnds;
    }
}

}  // namespace vantorel
