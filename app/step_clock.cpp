#include "app/step_clock.hpp"

#include "console/ending.hpp"

namespace vantorel {

namespace {

// A schedule this far behind (the process was stopped) starts afresh rather
// than rushing through the phases it missed.
constexpr std::chrono::seconds RESYNC_AFTER{1};

}  // namespace

void StepClock::startRun() {
    deadline_ = hostNow(host_);
    hostStrobeRun(host_, true);
}

void StepClock::endRun() {
    hostStrobeRun(host_, false);
}

void StepClock::waitSteps(StepCount steps) {
    // Even a phase of no steps is shown: the flash of preset 0 is set and
    // at once replaced by black, and the host decides what the screen shows.
    display_.showPending();
    if (steps > 0) {
        deadline_ += STEP_DURATION * steps;
        const HostTime now = hostNow(host_);
        if (now > deadline_ + RESYNC_AFTER) {
            deadline_ = now;
        }
    }
    if (hostWaitUntil(host_, deadline_).kind == HostInput::Kind::CLOSE) {
        // Closing the window ends the program at once, even in a long cycle.
        endProgram();
    }
    if (trace_ != nullptr && steps > 0) {
        trace_->push_back({deadline_, hostNow(host_)});
    }
}

}  // namespace vantorel
