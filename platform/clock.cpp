#include "platform/clock.hpp"

#include <time.h>

#include <cerrno>

namespace vantorel {

namespace {

// Sleeping wakes late by tens of microseconds; sleep until this much before
// the moment and finish by watching the clock.
constexpr std::chrono::microseconds WAKE_MARGIN{150};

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

void sleepUntilPrecisely(HostTime when) {
    if (when - HostClock::now() > WAKE_MARGIN) {
        sleepUntil(when - WAKE_MARGIN);
    }
    while (HostClock::now() < when) {
    }
}

}  // namespace vantorel
