#include "platform/clock.hpp"

#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

namespace vantorel {

namespace {

// A sleep wakes late by tens of microseconds. Under real-time priority a
// wait sleeps until this much before its moment and watches the clock for
// the rest: nothing of normal priority can take the processor meanwhile. At
// normal priority it only sleeps, since a thread watching the clock is
// preempted like any other, and that is where the rare late phases came
// from. Measured (preset 4, 20 s runs, 7 and 14 busy loops on 7 cores): at
// normal priority no spin was as good as 150 us or better, and 1000 us made
// 17 % of the window's flashes 1 ms late or more; under SCHED_FIFO the
// terminal's worst phase went from 2.76 ms to 0.03 ms. docs/benchmarks.md
// has this machine's figures.
constexpr std::chrono::microseconds WAKE_MARGIN{150};
HostDuration watchedMargin = HostDuration::zero();

}  // namespace

void sleepUntil(HostTime when) {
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

void wakeWithoutSlack() {
    // One nanosecond is the least the kernel takes (0 means its default).
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

void watchClockBeforeDeadlines(bool watch) {
    watchedMargin = watch ? HostDuration{WAKE_MARGIN} : HostDuration::zero();
}

bool watchesClockBeforeDeadlines() {
    return watchedMargin > HostDuration::zero();
}

void sleepUntilPrecisely(HostTime when) {
    if (when - HostClock::now() > watchedMargin) {
        sleepUntil(when - watchedMargin);
    }
    while (HostClock::now() < when) {
    }
}

}  // namespace vantorel
