#include "platform/clock.hpp"

#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

namespace vantorel {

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

void sleepUntilPrecisely(HostTime when, HostDuration watched) {
    if (when - HostClock::now() > watched) {
        sleepUntil(when - watched);
    }
    while (HostClock::now() < when) {
    }
}

}  // namespace vantorel
