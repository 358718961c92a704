#pragma once

#include <chrono>
#include <cstdint>
#include <variant>
#include <vector>

#include "console/screen_model.hpp"

namespace vantorel {

// One delay step of the strobe lasts a fixed time, so the presets look the
// same on every machine: about 9 flashes a second at key 4.
constexpr std::chrono::microseconds STEP_DURATION{1000};

// Counts in whole steps; wider than single precision so every count ends.
using StepCount = std::int64_t;

// Times the phases of a run against the monotonic clock with absolute
// deadlines: each phase ends its count of steps after the previous phase's
// deadline, so the cost of the colour change and the poll never adds up.
class RealStepClock {
public:
    // When each phase was due to end and when the wait really returned.
    struct PhaseTiming {
        std::chrono::steady_clock::time_point deadline;
        std::chrono::steady_clock::time_point woke;
    };

    void startRun();
    void waitSteps(StepCount steps);
    // For the timing benchmark: record every phase into `trace`.
    void traceInto(std::vector<PhaseTiming>* trace) { trace_ = trace; }

private:
    std::chrono::steady_clock::time_point deadline_{};
    std::vector<PhaseTiming>* trace_ = nullptr;
};

// For tests: waits for nothing and records each phase with the background
// colour that was on the screen during it.
class FakeStepClock {
public:
    struct Phase {
        ColorNumber background = 0;
        StepCount steps = 0;
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    explicit FakeStepClock(const DisplayState* display = nullptr) : display_(display) {}
    void watch(const DisplayState& display) { display_ = &display; }
    void startRun() { ++runs_; }
    void waitSteps(StepCount steps);

    const std::vector<Phase>& phases() const { return phases_; }
    int runs() const { return runs_; }
    void clear() { phases_.clear(); }

private:
    const DisplayState* display_;
    std::vector<Phase> phases_;
    int runs_ = 0;
};

using StepClock = std::variant<RealStepClock, FakeStepClock>;

void startRun(StepClock& clock);
void waitSteps(StepClock& clock, StepCount steps);

}  // namespace vantorel
