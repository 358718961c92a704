#include "app/step_clock.hpp"

#include <time.h>

#include <cerrno>

namespace vantorel {

namespace {

using Clock = std::chrono::steady_clock;

// Sleeping wakes late by tens of microseconds; sleep until this much before
// the deadline and finish by watching the clock.
constexpr std::chrono::microseconds WAKE_MARGIN{150};
// A schedule this far behind (the process was stopped) starts afresh rather
// than rushing through the phases it missed.
constexpr std::chrono::seconds RESYNC_AFTER{1};

void sleepUntil(Clock::time_point when) {
    const auto sinceEpoch = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    timespec wake{};
    wake.tv_sec = static_cast<time_t>(seconds.count());
    wake.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count());
    // steady_clock is CLOCK_MONOTONIC on Linux.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}

}  // namespace

void RealStepClock::startRun() {
    deadline_ = Clock::now();
}

void RealStepClock::waitSteps(StepCount steps) {
    if (steps <= 0) {
        return;
    }
    deadline_ += STEP_DURATION * steps;
    const auto now = Clock::now();
    if (now > deadline_ + RESYNC_AFTER) {
        deadline_ = now;
        return;
    }
    if (deadline_ - now > WAKE_MARGIN) {
        sleepUntil(deadline_ - WAKE_MARGIN);
    }
    auto woke = Clock::now();
    while (woke < deadline_) {
        woke = Clock::now();
    }
    if (trace_ != nullptr) {
        trace_->push_back({deadline_, woke});
    }
}

void FakeStepClock::waitSteps(StepCount steps) {
    phases_.push_back({display_ != nullptr ? display_->background : ColorNumber{0}, steps});
}

void startRun(StepClock& clock) {
    std::visit([](auto& c) { c.startRun(); }, clock);
}

void waitSteps(StepClock& clock, StepCount steps) {
    std::visit([&](auto& c) { c.waitSteps(steps); }, clock);
}

}  // namespace vantorel
