#pragma once

#include <time.h>

#include <cstdint>

#include "platform/clock.hpp"

namespace vantorel {

// The clock a compositor stamps its presentation feedback with
// (wp_presentation.clock_id): weston's is CLOCK_MONOTONIC_RAW, which runs
// apart from CLOCK_MONOTONIC (0.26 s on a test machine, and it drifts as
// NTP slews the other), so its times are mapped onto the host's clock,
// never copied. The offset between the two is read again at each mapping,
// from a reading of the host's clock on each side of one of the other's.
class PresentationClock {
public:
    PresentationClock() = default;
    explicit PresentationClock(clockid_t id) : id_(id) {}

    clockid_t id() const { return id_; }
    // The moment `seconds` + `nanoseconds` of this clock is on the host's.
    HostTime toHost(std::uint64_t seconds, std::uint32_t nanoseconds) const;

private:
    clockid_t id_ = CLOCK_MONOTONIC;
};

}  // namespace vantorel
