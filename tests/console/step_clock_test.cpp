#include "console/step_clock.hpp"

#include <gtest/gtest.h>

#include "support/console_fixture.hpp"

namespace vantorel {
namespace {

HostDuration timeWaited(const MemoryHost& host) {
    HostDuration total{};
    for (const MemoryHost::Wait& wait : host.waits()) {
        total += wait.length;
    }
    return total;
}

// Cycles without a step (M 0 0) and no hold: at normal priority they run as
// fast as they go; a thread that watches the clock before its deadlines (at
// real-time priority) takes a step each, or it would keep everything of
// normal priority off its processor. The margin is the clock's own, given
// to it; nothing else decides it.
TEST(StepClock, TimelessCyclesTakeAStepOnlyWhereTheClockIsWatched) {
    constexpr int CYCLES = 3;
    for (const HostDuration margin : {HostDuration::zero(), REALTIME_WATCHED_MARGIN}) {
        testing::TestConsole console;
        StepClock clock(console.display, console.host, margin);
        HostDuration waited{};
        {
            const StrobeRunScope run(clock);
            for (int phase = 0; phase < 2 * CYCLES; ++phase) {
                clock.waitSteps(0);
            }
            waited = timeWaited(console.memory());
        }
        if (margin == HostDuration::zero()) {
            EXPECT_EQ(waited, HostDuration::zero());
        } else {
            EXPECT_GE(waited, CYCLES * HostDuration{STEP_DURATION});
        }
    }
}

}  // namespace
}  // namespace vantorel
