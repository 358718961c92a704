#include "host/window/wayland/commit_timing.hpp"

#include <algorithm>

namespace vantorel {

void CommitTiming::frameShown(FrameMark frame, HostDuration refresh) {
    if (refresh > HostDuration::zero()) {
        refresh_ = refresh;
    }
    if (frame.msc == 0 || (last_ && (frame.msc <= last_->msc || frame.at <= last_->at))) {
        return;
    }
    last_ = frame;
}

void CommitTiming::drawSeen(HostTime callbackAt, FrameMark frame) {
    const HostDuration lead = frame.at - callbackAt;
    // A callback after its frame began, or more than two frames before it,
    // says nothing of when the compositor draws.
    if (frame.msc == 0 || lead < HostDuration::zero() || lead > 2 * refresh_) {
        return;
    }
    leads_.at(nextLead_) = lead;
    nextLead_ = (nextLead_ + 1) % SAMPLES;
    leadCount_ = std::min(leadCount_ + 1, SAMPLES);
}

HostDuration CommitTiming::drawLead() const {
    if (leadCount_ == 0) {
        return refresh_ / 2;
    }
    std::array<HostDuration, SAMPLES> sorted = leads_;
    const auto end = sorted.begin() + static_cast<std::ptrdiff_t>(leadCount_);
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(leadCount_ / 2),
                     end);
    return sorted.at(leadCount_ / 2);
}

HostTime CommitTiming::frameStart(std::uint64_t msc) const {
    if (!last_) {
        return HostTime{};
    }
    const auto frames = static_cast<std::int64_t>(msc) - static_cast<std::int64_t>(last_->msc);
    return last_->at + refresh_ * frames;
}

HostTime CommitTiming::commitAt(std::uint64_t msc) const {
    if (!last_ || refresh_ <= HostDuration::zero() || msc == 0) {
        return HostTime{};
    }
    // The compositor draws frame m - 1 a lead before it begins, and frame m
    // a refresh later: the middle of the two.
    return frameStart(msc - 1) - drawLead() + refresh_ / 2;
}

}  // namespace vantorel
