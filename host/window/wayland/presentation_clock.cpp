/*
 * Turns a timestamp taken on clock id_ into host time, shifting it by the offset between the two
 * clocks, measured anew at each call that needs it.
 */
#include "host/window/wayland/presentation_clock.hpp"

#include <chrono>

namespace vantorel {

namespace {

constexpr std::int64_t NS_PER_SECOND = 1'000'000'000;

std::int64_t nanosecondsOf(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * NS_PER_SECOND + time.tv_nsec;
}

}  // namespace

HostTime PresentationClock::toHost(std::uint64_t seconds, std::uint32_t nanoseconds) const {
    const std::int64_t stamp = static_cast<std::int64_t>(seconds) * NS_PER_SECOND + nanoseconds;
    const auto onHost = [](std::int64_t ns) {
        return HostTime{std::chrono::duration_cast<HostDuration>(std::chrono::nanoseconds{ns})};
    };
    // HostClock is CLOCK_MONOTONIC: a stamp of it needs no mapping.
    if (id_ == CLOCK_MONOTONIC) {
        return onHost(stamp);
    }
    timespec before{};
    timespec other{};
    timespec after{};
    if (clock_gettime(CLOCK_MONOTONIC, &before) != 0 || clock_gettime(id_, &other) != 0 ||
        clock_gettime(CLOCK_MONOTONIC, &after) != 0) {
        // Without all three readings there is no offset, and the stamp is passed on unshifted.
        return onHost(stamp);
    }
    // The other clock was read between the two host readings, so their middle is its best match:
    // readings 100, 40 and 104 give 102, an offset of 62.
    const std::int64_t hostNow =
        nanosecondsOf(before) + (nanosecondsOf(after) - nanosecondsOf(before)) / 2;
    return onHost(stamp + (hostNow - nanosecondsOf(other)));
}

}  // namespace vantorel
