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

// Returns at `when`: where the clock is watched before deadlines, within a
// few microseconds (it sleeps until shortly before and watches the clock for
// the rest); otherwise it sleeps, and wakes tens of microseconds late.
void sleepUntilPrecisely(HostTime when);
// For a thread at real-time priority, where watching the clock cannot be
// preempted by normal work; off at first.
void watchClockBeforeDeadlines(bool watch);
bool watchesClockBeforeDeadlines();
// Asks the kernel to wake the calling thread's sleeps at their moment, not
// up to its default 50 us later (the slack it uses to merge wake-ups): at
// normal priority that slack is most of a phase's lateness. Real-time
// threads have none anyway.
void wakeWithoutSlack();
// Sleeps until about `when` without watching the clock: for waits that
// another precise wait finishes.
void sleepUntil(HostTime when);

}  // namespace vantorel
