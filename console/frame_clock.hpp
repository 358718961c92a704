#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/shown_report.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// One display's frames on the host's clock, for choosing the frame a colour
// is shown in. The display's reports (a frame's number and when it began)
// go into a small ring, made with the clock and never grown; a report whose
// time is zero, or whose frame or time has not advanced on the last one, is
// refused rather than trusted (a display that stopped, a report repeated).
// The refresh is the span of the ring over its frames once that covers
// enough frames, else the display's own word. A report can come late (a
// server whose frame clock is a timer stamps a frame when the timer ran,
// and a loaded machine runs it late), never early, so the frames' starts
// are placed by the least late of the recent reports: frame m begins at
// that report's time plus (m - its frame) refreshes. The one place where
// the display's counter is turned into the host's time and back.
class FrameClock {
public:
    FrameClock() = default;
    FrameClock(FrameMark first, HostDuration refresh);

    // False when the report was refused.
    bool note(FrameMark mark);
    bool known() const { return count_ > 0 && refresh_ > HostDuration::zero(); }
    HostDuration refresh() const;
    // The first frame to begin at or after `at`; a tenth of a frame before
    // counts as at, so that the clocks' rounding never pushes a colour due
    // at a frame's start into the frame after.
    std::uint64_t frameAtOrAfter(HostTime at) const;
    HostTime startOf(std::uint64_t msc) const;

private:
    static constexpr std::size_t RING = 16;
    const FrameMark& newest() const { return ring_[(next_ + RING - 1) % RING]; }
    FrameMark anchor(HostDuration frame) const;
    const FrameMark& oldest() const { return ring_[count_ < RING ? 0 : next_]; }

    std::array<FrameMark, RING> ring_{};
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    HostDuration refresh_{};
};

}  // namespace vantorel
