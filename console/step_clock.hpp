#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "console/display.hpp"
#include "host/host.hpp"

namespace vantorel {

// One delay step of the strobe lasts a fixed time, so the presets look the
// same on every machine: about 9 flashes a second at key 4.
constexpr std::chrono::microseconds STEP_DURATION{1000};

// Counts in whole steps; wider than single precision so every count ends.
using StepCount = std::int64_t;

// Times the phases of a run with absolute deadlines: each phase ends its
// count of steps after the previous phase's deadline, so the cost of the
// colour change and the poll never adds up. Each phase is shown before its
// time is counted; the display shows what falls due during the wait (the
// black after a held flash) and the host answers its own events and wakes
// when its window is closed. The time is the host's, so the tests' host runs
// a cycle of a minute at once.
class StepClock {
public:
    // When each phase was due to end and when the wait really returned.
    struct PhaseTiming {
        HostTime deadline;
        HostTime woke;
    };

    // `watchedMargin`: how long before each deadline the wait watches the
    // clock; REALTIME_WATCHED_MARGIN for a thread at real-time priority,
    // zero at normal priority.
    StepClock(DisplayService& display, Host& host, HostDuration watchedMargin = {})
        : display_(display), host_(host), watchedMargin_(watchedMargin) {}

    void startRun();
    void endRun();
    void waitSteps(StepCount steps);
    // For the timing benchmark: record every phase into `trace`.
    void traceInto(std::vector<PhaseTiming>* trace) { trace_ = trace; }
    // How many strobe runs have started.
    int runsStarted() const { return runsStarted_; }

private:
    void waitOutTheHold();

    DisplayService& display_;
    Host& host_;
    HostDuration watchedMargin_;
    HostTime deadline_{};
    // Phases of no steps in a row since the last phase with time in it.
    int timelessPhases_ = 0;
    int runsStarted_ = 0;
    std::vector<PhaseTiming>* trace_ = nullptr;
};

// A strobe run from start to end, however it ends: the flash hold works only
// inside it.
class StrobeRunScope {
public:
    explicit StrobeRunScope(StepClock& clock) : clock_(clock) { clock_.startRun(); }
    ~StrobeRunScope() { clock_.endRun(); }
    StrobeRunScope(const StrobeRunScope&) = delete;
    StrobeRunScope& operator=(const StrobeRunScope&) = delete;
    StrobeRunScope(StrobeRunScope&&) = delete;
    StrobeRunScope& operator=(StrobeRunScope&&) = delete;

private:
    StepClock& clock_;
};

}  // namespace vantorel
