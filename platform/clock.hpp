#pragma once

#include <chrono>

namespace vantorel {

// The time the hosts and the step clock count in: the monotonic clock, so a
// change of the wall clock never moves a deadline.
using HostClock = std::chrono::steady_clock;
using HostTime = HostClock::time_point;
using HostDuration = HostClock::duration;

// One refresh of a 60 Hz display: what a host assumes when it cannot ask.
constexpr HostDuration REFRESH_60_HZ =
    std::chrono::duration_cast<HostDuration>(std::chrono::nanoseconds{16'666'667});

// How long before a deadline a thread at real-time priority stops sleeping
// and watches the clock. A sleep wakes tens of microseconds late; watching
// the clock for the last stretch is on time, but only where nothing of
// normal priority can take the processor meanwhile. At normal priority a
// thread watching the clock is preempted like any other, which makes the
// rare late phases, so there it only sleeps (a margin of zero). Chosen by
// measurement: docs/benchmarks.md, "The clock watched before a deadline".
constexpr HostDuration REALTIME_WATCHED_MARGIN = std::chrono::microseconds{150};

// Returns at `when`: it sleeps until `watched` before it and watches the
// clock for the rest, within a few microseconds; with no margin it only
// sleeps, and wakes tens of microseconds late.
void sleepUntilPrecisely(HostTime when, HostDuration watched);
// Asks the kernel to wake the calling thread's sleeps at their moment, not
// up to its default 50 us later (the slack it uses to merge wake-ups): at
// normal priority that slack is most of a phase's lateness. Real-time
// threads have none anyway.
void wakeWithoutSlack();
// Sleeps until about `when` without watching the clock: for waits that
// another precise wait finishes.
void sleepUntil(HostTime when);

}  // namespace vantorel
