#include "host/window/wayland/presentation_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace vantorel {
namespace {

// A stamp of `clock` read now, as a compositor would send it.
struct Stamp {
    std::uint64_t seconds;
    std::uint32_t nanoseconds;
};
Stamp nowOn(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return {static_cast<std::uint64_t>(time.tv_sec), static_cast<std::uint32_t>(time.tv_nsec)};
}

HostTime hostTimeOf(Stamp stamp) {
    return HostTime{std::chrono::duration_cast<HostDuration>(
        std::chrono::seconds{stamp.seconds} + std::chrono::nanoseconds{stamp.nanoseconds})};
}

// The moment a compositor stamped on its clock is the same moment on the
// host's, whichever clock it names; a clock other than the host's is never
// taken as it is (CLOCK_MONOTONIC_RAW drifts apart from the host's, the
// wall clock is decades away).
TEST(PresentationClock, MapsEachClocksStampOntoTheHostsClock) {
    constexpr auto CLOSE = std::chrono::milliseconds{2};
    for (const clockid_t clock :
         {CLOCK_MONOTONIC, CLOCK_MONOTONIC_RAW, CLOCK_REALTIME, CLOCK_BOOTTIME}) {
        const PresentationClock presentation(clock);
        const HostTime before = HostClock::now();
        const Stamp stamp = nowOn(clock);
        const HostTime after = HostClock::now();
        const HostTime mapped = presentation.toHost(stamp.seconds, stamp.nanoseconds);
        EXPECT_GE(mapped, before - CLOSE) << clock;
        EXPECT_LE(mapped, after + CLOSE) << clock;
        // A moment 16.7 ms back on that clock is 16.7 ms back on the host's.
        constexpr std::uint32_t FRAME_NS = 16'666'667;
        const Stamp earlier =
            stamp.nanoseconds >= FRAME_NS
                ? Stamp{stamp.seconds, stamp.nanoseconds - FRAME_NS}
                : Stamp{stamp.seconds - 1, stamp.nanoseconds + 1'000'000'000 - FRAME_NS};
        const HostDuration back =
            mapped - presentation.toHost(earlier.seconds, earlier.nanoseconds);
        using Milliseconds = std::chrono::duration<double, std::milli>;
        EXPECT_NEAR(Milliseconds(back).count(), 16.667, 0.5) << clock;
    }
}

TEST(PresentationClock, TheHostsOwnClockIsTakenAsItIs) {
    const Stamp stamp{12345, 678'901'234};
    EXPECT_EQ(PresentationClock(CLOCK_MONOTONIC).toHost(stamp.seconds, stamp.nanoseconds),
              hostTimeOf(stamp));
}

TEST(PresentationClock, AnotherClocksStampIsNotCopied) {
    // The wall clock stands decades from the monotonic one: a stamp copied
    // would land there.
    const Stamp stamp = nowOn(CLOCK_REALTIME);
    const HostTime mapped =
        PresentationClock(CLOCK_REALTIME).toHost(stamp.seconds, stamp.nanoseconds);
    EXPECT_GT(hostTimeOf(stamp) - mapped, std::chrono::hours{24});
}

}  // namespace
}  // namespace vantorel
