#include "console/frame_clock.hpp"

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
// timer, a loaded machine): over a few frames that would make a refresh
// several per cent off, so the display's own word holds until the ring spans
// enough frames to average it out. A display whose frames come slower or
// faster than it says (a server's own timer) is then followed.
HostDuration FrameClock::refresh() const {
    constexpr std::uint64_t FRAMES_MEASURED = 8;
    const FrameMark& first = oldest();
    const FrameMark& last = newest();
    if (count_ < 2 || (last.msc - first.msc < FRAMES_MEASURED && refresh_ > HostDuration::zero())) {
        return refresh_;
    }
    return (last.at - first.at) / static_cast<std::int64_t>(last.msc - first.msc);
}

std::uint64_t FrameClock::frameAtOrAfter(HostTime at) const {
    const FrameMark& last = newest();
    const HostDuration frame = refresh();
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
    const FrameMark& last = newest();
    const auto frames = static_cast<std::int64_t>(msc) - static_cast<std::int64_t>(last.msc);
    return last.at + refresh() * frames;
}

}  // namespace vantorel
