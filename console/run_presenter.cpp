#include "console/run_presenter.hpp"

#include <algorithm>
#include <cmath>

namespace vantorel {

namespace {

// Beyond a refresh, how much earlier than its time a colour whose frame is
// chosen goes to the host: time for the request to reach the display server
// and be queued for its frame. A wake-up later than the lead by less than a
// frame still finds its frame (the target is the first frame at or after
// the colour's time); later than that, it is shown a frame late and counted.
constexpr std::chrono::milliseconds LEAD_MARGIN{2};
// At the run's end, how many frames past the last one targeted the
// displays' reports are waited for.
constexpr int FRAMES_AWAITED = 3;
// Writing the log waits for a disk now and then: only in a wait with at
// least this much time to spare.
constexpr std::chrono::milliseconds TIME_TO_SPARE{2};
constexpr std::chrono::milliseconds AWAIT_STEP{1};

}  // namespace

HostTime RunPresenter::start(HostDuration hold, ColorNumber current) {
    frames_ = hostPrepareRun(host_);
    frames_.displays = std::clamp<std::size_t>(frames_.displays, 1, MOST_FRAMED_DISPLAYS);
    lead_ = HostDuration::zero();
    for (std::size_t d = 0; d < frames_.displays; ++d) {
        clocks_.at(d) = FrameClock(frames_.first.at(d), frames_.refresh.at(d));
        lead_ = std::max(lead_, frames_.refresh.at(d));
        reported_.at(d) = serial_;
    }
    // Without a hold every change is shown at once, as it comes: a frame
    // chosen for each would round a flash up to a frame, or let a flash and
    // its rest fall in one frame and the flash never be shown.
    if (frames_.targetsFrames && hold <= HostDuration::zero()) {
        frames_.present = "none (no hold: each colour as it comes)";
    }
    frames_.targetsFrames =
        frames_.targetsFrames && lead_ > HostDuration::zero() && hold > HostDuration::zero();
    lead_ = frames_.targetsFrames ? lead_ + LEAD_MARGIN : HostDuration::zero();
    hold_.start(hold, current);
    running_ = true;
    offering_ = true;
    lastOffered_ = current;
    onScreen_ = current;
    onTheWayCount_ = 0;
    untaken_.reset();
    if (log_ != nullptr) {
        log_->describe(
            {hostName(host_), hostRefreshInterval(host_), hold, frames_.displays, frames_.present});
    }
    const HostTime now = hostNow(host_);
    lastFrameAt_ = now;
    return now + lead_;
}

void RunPresenter::offer(ColorNumber color, HostTime scheduled) {
    // Only a colour the run changed to can be left out: the picture shown
    // again in the colour it has leaves nothing out.
    if (!offering_ || color == lastOffered_) {
        return;
    }
    lastOffered_ = color;
    const HoldDecision decision = hold_.offer(scheduled, color);
    if (decision.restFirst) {
        handOver(decision.restFirst->color, decision.restFirst->scheduled, decision.restFirst->at);
    }
    switch (decision.kind) {
        case HoldDecision::Kind::SHOW:
            handOver(color, scheduled, scheduled);
            break;
        case HoldDecision::Kind::LEAVE_OUT:
            if (log_ != nullptr) {
                log_->leftOut();
            }
            break;
        case HoldDecision::Kind::HOLD_BACK:
        case HoldDecision::Kind::UNCHANGED:
            break;
    }
}

void RunPresenter::pictureGiven(ColorNumber color, HostTime scheduled) {
    if (offering_ && hold_.passed() != color) {
        handOver(hold_.passed(), scheduled, scheduled);
    }
}

void RunPresenter::handOver(ColorNumber color, HostTime scheduled, HostTime at) {
    RunColor run;
    run.serial = ++serial_;
    run.color = color;
    HostTime frameAt = at;
    run.framesChosen = frames_.targetsFrames;
    if (frames_.targetsFrames) {
        for (std::size_t d = 0; d < frames_.displays; ++d) {
            run.targetMsc.at(d) = targetFrame(d, scheduled, at);
            const HostTime start = clocks_.at(d).startOf(run.targetMsc.at(d));
            frameAt = d == 0 ? start : std::max(frameAt, start);
        }
        lastTargets_ = run.targetMsc;
    }
    const HostTime given = hostNow(host_);
    if (untaken_ && log_ != nullptr) {
        log_->replaced(*untaken_);
    }
    hostShowBackground(host_, run);
    if (log_ != nullptr) {
        log_->given({run.serial, color != 0, scheduled, given, hostPresentMode(host_),
                     frames_.targetsFrames ? run.targetMsc.data() : nullptr});
    }
    untaken_ = run.serial;
    untakenGiven_ = given;
    notePresented();
    if (frames_.targetsFrames) {
        // The hold counts from the frame that shows the colour.
        hold_.holdFrom(frameAt);
        lastFrameAt_ = frameAt;
        sendOnTheWay(color, frameAt);
    } else {
        sendOnTheWay(color, given);
    }
    arrive(given);
}

// The first frame of display `d` to begin at or after the colour's time.
// A rest the hold kept back is due when the flash's frame has had its hold:
// counted in that display's frames from the flash's own frame, not in time,
// so that a frame that begins a little early or late (a server's timer, the
// clocks' rounding) moves it by no frame.
std::uint64_t RunPresenter::targetFrame(std::size_t d, HostTime scheduled, HostTime at) const {
    const FrameClock& clock = clocks_.at(d);
    if (at <= scheduled || clock.refresh() <= HostDuration::zero()) {
        return clock.frameAtOrAfter(at);
    }
    const double frames = std::chrono::duration<double>(hold_.hold()) /
                          std::chrono::duration<double>(clock.refresh());
    const auto held =
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(frames - 0.1)));
    return std::max(clock.frameAtOrAfter(scheduled), lastTargets_.at(d) + held);
}

// A colour's hold counts from when the host took it (a write takes its
// time), where no frame was chosen for it.
void RunPresenter::notePresented() {
    if (!untaken_) {
        return;
    }
    const std::optional<HostTime> at = hostPresentedAt(host_);
    if (!at || *at < untakenGiven_) {
        return;
    }
    if (!frames_.targetsFrames) {
        hold_.holdFrom(*at);
    }
    if (log_ != nullptr) {
        log_->presented(*untaken_, *at, hostReportsShown(host_));
    }
    untaken_.reset();
}

void RunPresenter::takeReports() {
    while (const std::optional<ShownReport> report = hostTakeShown(host_)) {
        if (report->display < frames_.displays) {
            if (report->mode != PresentMode::SKIP) {
                clocks_.at(report->display).note({report->msc, report->shown});
            }
            reported_.at(report->display) = std::max(reported_.at(report->display), report->serial);
        }
        // A frame alone is for the clocks; only a colour's report is logged.
        if (log_ != nullptr && report->serial != 0) {
            log_->shown(*report);
        }
    }
}

bool RunPresenter::awaitsReports() const {
    if (log_ != nullptr && log_->awaitsShown()) {
        return true;
    }
    if (!frames_.targetsFrames || !hostReportsShown(host_)) {
        return false;
    }
    return std::any_of(reported_.begin(),
                       reported_.begin() + static_cast<std::ptrdiff_t>(frames_.displays),
                       [&](std::uint64_t serial) { return serial < serial_; });
}

void RunPresenter::sendOnTheWay(ColorNumber color, HostTime at) {
    if (onTheWayCount_ == MOST_ON_THE_WAY) {
        // Colours queued faster than frames begin: the oldest has arrived.
        onScreen_ = onTheWay_.front().color;
        std::move(onTheWay_.begin() + 1, onTheWay_.end(), onTheWay_.begin());
        --onTheWayCount_;
    }
    onTheWay_.at(onTheWayCount_++) = {color, at};
}

void RunPresenter::arrive(HostTime now) {
    std::size_t arrived = 0;
    while (arrived < onTheWayCount_ && onTheWay_.at(arrived).at <= now) {
        onScreen_ = onTheWay_.at(arrived).color;
        ++arrived;
    }
    std::move(onTheWay_.begin() + static_cast<std::ptrdiff_t>(arrived),
              onTheWay_.begin() + static_cast<std::ptrdiff_t>(onTheWayCount_), onTheWay_.begin());
    onTheWayCount_ -= arrived;
}

HostTime RunPresenter::wakeAt(HostTime end) const {
    HostTime wake = end;
    if (!running_) {
        return wake;
    }
    if (const std::optional<HostTime> due = hold_.due(); due && offering_) {
        wake = std::min(wake, *due - lead_);
    }
    if (onTheWayCount_ > 0) {
        wake = std::min(wake, onTheWay_.front().at);
    }
    return wake;
}

void RunPresenter::serve(HostTime now) {
    if (!running_) {
        return;
    }
    notePresented();
    takeReports();
    if (const std::optional<HostTime> due = hold_.due(); offering_ && due && now >= *due - lead_) {
        const std::optional<HeldColor> rest = hold_.takeDue(*due);
        handOver(rest->color, rest->scheduled, rest->at);
    }
    arrive(now);
}

void RunPresenter::endOffers() {
    offering_ = false;
    hold_.dropHeldBack();
}

HostTime RunPresenter::stopAt() const {
    HostTime at = lastFrameAt_;
    if (const std::optional<HostTime> ends = hold_.holdEnds()) {
        at = std::max(at, *ends);
    }
    if (onTheWayCount_ > 0) {
        at = std::max(at, onTheWay_.at(onTheWayCount_ - 1).at);
    }
    return at;
}

void RunPresenter::stop() {
    if (!running_) {
        return;
    }
    endOffers();
    // The display says a colour was shown once its frame began: the last
    // ones are waited for that long and a few frames more, and written
    // without it after that (a display that stopped answering must not keep
    // the log from the file, nor the menu from the screen).
    const HostDuration frame = std::max(hostRefreshInterval(host_), REFRESH_60_HZ);
    const HostTime until = std::max(hostNow(host_), lastFrameAt_) + FRAMES_AWAITED * frame;
    serve(hostNow(host_));
    for (HostTime now = hostNow(host_); awaitsReports() && now < until; now = hostNow(host_)) {
        if (hostWaitUntil(host_, std::min(until, now + AWAIT_STEP), HostDuration::zero()).kind ==
            HostInput::Kind::CLOSE) {
            break;
        }
        serve(hostNow(host_));
    }
    if (log_ != nullptr) {
        if (untaken_) {
            // A colour the display never took is not shown now: what comes
            // next is the model's.
            log_->replaced(*untaken_);
        }
        log_->stopAwaitingShown();
        log_->writeSettled();
    }
    untaken_.reset();
    hold_.stop();
    running_ = false;
}

void RunPresenter::writeLogIfTime(HostTime wake) {
    if (log_ != nullptr && wake - hostNow(host_) > TIME_TO_SPARE) {
        log_->writeSettled();
    }
}

}  // namespace vantorel
