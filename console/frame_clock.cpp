#include "console/frame_clock.hpp"

#include <algorithm>
#include <cmath>

namespace vantorel {

// The first frame comes from the host's own preparation, not from a
// report: it is taken as it is.
FrameClock::FrameClock(FrameMark first, HostDuration refresh)
    : ring_{first}, count_(1), next_(1), refresh_(refresh) {}

bool FrameClock::note(FrameMark mark) {
    if (mark.at.time_since_epoch() == HostDuration::zero()) {
        return false;
    }
    if (count_ > 0 && (mark.msc <= newest().msc || mark.at <= newest().at)) {
        return false;
    }
    ring_[next_] = mark;
    next_ = (next_ + 1) % RING;
    count_ = count_ < RING ? count_ + 1 : RING;
    return true;
}

// A frame's reported time wanders by up to a millisecond or so (a server's
// timer, a loaded machine), now and then by several: over a few frames that
// would make a refresh several per cent off, so the display's own word
// holds until the ring spans enough frames to average it out. Then the
// refresh is the median of the spans between every two reports, which a
// report or two that came late do not move. A display whose
// frames come slower or faster than it says (a server's own timer) is
// followed.
HostDuration FrameClock::refresh() const {
    constexpr std::uint64_t FRAMES_MEASURED = 8;
    const FrameMark& first = oldest();
    const FrameMark& last = newest();
    if (count_ < 2 || (last.msc - first.msc < FRAMES_MEASURED && refresh_ > HostDuration::zero())) {
        return refresh_;
    }
    std::array<HostDuration, RING*(RING - 1) / 2> spans{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        for (std::size_t j = 0; j < count_; ++j) {
            const FrameMark& earlier = ring_[i];
            const FrameMark& later = ring_[j];
            if (later.msc > earlier.msc) {
                spans.at(count++) =
                    (later.at - earlier.at) / static_cast<std::int64_t>(later.msc - earlier.msc);
            }
        }
    }
    const auto middle = spans.begin() + static_cast<std::ptrdiff_t>(count / 2);
    std::nth_element(spans.begin(), middle, spans.begin() + static_cast<std::ptrdiff_t>(count));
    return *middle;
}

// The newest frame, at the earliest start any recent report gives it with
// the refresh `frame`. Only
// reports a few frames back are weighed: a refresh a little off, carried
// over many frames, would move an old report's start more than its
// lateness.
FrameMark FrameClock::anchor(HostDuration frame) const {
    constexpr std::uint64_t FRAMES_WEIGHED = 32;
    const FrameMark& last = newest();
    FrameMark earliest = last;
    if (frame <= HostDuration::zero()) {
        return earliest;
    }
    for (std::size_t i = 0; i < count_; ++i) {
        const FrameMark& mark = ring_[i];
        const std::uint64_t back = last.msc - mark.msc;
        if (back <= FRAMES_WEIGHED) {
            earliest.at = std::min(earliest.at, mark.at + frame * static_cast<std::int64_t>(back));
        }
    }
    return earliest;
}

std::uint64_t FrameClock::frameAtOrAfter(HostTime at) const {
    const HostDuration frame = refresh();
    const FrameMark last = anchor(frame);
    if (!known() || frame <= HostDuration::zero()) {
        return last.msc + 1;
    }
    const double frames =
        std::chrono::duration<double>(at - last.at) / std::chrono::duration<double>(frame);
    const auto whole = static_cast<std::int64_t>(std::ceil(frames - 0.1));
    if (whole < 0 && static_cast<std::uint64_t>(-whole) > last.msc) {
        return 0;
    }
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(last.msc) + whole);
}

HostTime FrameClock::startOf(std::uint64_t msc) const {
    const HostDuration frame = refresh();
    const FrameMark last = anchor(frame);
    const auto frames = static_cast<std::int64_t>(msc) - static_cast<std::int64_t>(last.msc);
    return last.at + frame * frames;
}

}  // namespace vantorel
