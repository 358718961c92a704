#include "lights/ola/dmx_sender.hpp"

#include <algorithm>
#include <thread>
#include <unordered_set>

#include "lights/ola/signal_blackout.hpp"
#include "platform/quoted_text.hpp"

namespace vantorel {

namespace {

// The ending's waits (the zeros, the tries again) run once the host is gone,
// on the monotonic clock, the one every real host reads; the frames before
// are timed on the host's clock, given with each.
using Clock = HostClock;

// How long the ending waits for olad to take the last frames in: until it
// counts as gone.
constexpr std::chrono::milliseconds SETTLE_LIMIT = DmxOutbox::SILENCE_LIMIT;
// Between two tries of a fresh connection that could not be made.
constexpr std::chrono::milliseconds RETRY_PAUSE{250};

std::chrono::milliseconds leftUntil(Clock::time_point end) {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()),
                    std::chrono::milliseconds{0});
}

// "universe 1", "universes 1 and 2", "universes 1, 2 and 3".
std::string universesText(const std::vector<unsigned>& universes) {
    std::string text = universes.size() == 1 ? "universe " : "universes ";
    for (std::size_t i = 0; i < universes.size(); ++i) {
        if (i > 0) {
            text += i + 1 == universes.size() ? " and " : ", ";
        }
        text += std::to_string(universes[i]);
    }
    return text;
}

}  // namespace

std::optional<DmxSender> DmxSender::open(const DmxServer& server, std::vector<DmxPatch> patches,
                                         std::string& why) {
    std::optional<OlaLink> link = OlaLink::connect(server, why);
    if (!link) {
        return std::nullopt;
    }
    // The strobe's schedule must never wait for olad.
    link->neverWaitToWrite();
    return DmxSender(std::move(*link), server, std::move(patches));
}

// universes_ is built from the member patches_, since the parameter has been moved from by then;
// patches_ must stay declared before it.
DmxSender::DmxSender(OlaLink link, DmxServer server, std::vector<DmxPatch> patches)
    : link_(std::move(link)),
      server_(std::move(server)),
      patches_(std::move(patches)),
      universes_(patchedUniverses(patches_)) {}

void DmxSender::show(std::uint32_t rgb, HostTime now) {
    rgb_ = rgb;
    send(universeFrames(patches_, rgb), now);
}

void DmxSender::keepAlive(HostTime now) {
    if (!rgb_ || lost_) {
        return;
    }
    // A menu sends a frame a second: olad stopped in between shows only by
    // its silence.
    if (!link_.answering(now)) {
        lost_ = true;
        return;
    }
    const std::vector<unsigned> due = refresh_.due(now);
    if (due.empty()) {
        return;
    }
    DmxUniverseFrames frames = universeFrames(patches_, *rgb_);
    if (due.size() < frames.size()) {
        const std::unordered_set<unsigned> dueNow(due.begin(), due.end());
        std::erase_if(frames, [&](const auto& frame) { return !dueNow.contains(frame.first); });
    }
    send(frames, now);
}

std::optional<HostTime> DmxSender::refreshDue() const {
    if (lost_ || !rgb_) {
        return std::nullopt;
    }
    const std::optional<HostTime> refresh = refresh_.next();
    const std::optional<HostTime> silent = link_.silentFrom();
    if (refresh && silent) {
        return std::min(*refresh, *silent);
    }
    return refresh ? refresh : silent;
}

void DmxSender::send(const DmxUniverseFrames& frames, HostTime now) {
    if (lost_ || frames.empty()) {
        return;
    }
    sent_ = true;
    if (!link_.send(frames, now)) {
        // The program's next wait ends it; nothing more goes out. The
        // signal's zeros stay armed: olad may only be stalled.
        lost_ = true;
        return;
    }
    for (const auto& frame : frames) {
        refresh_.sent(frame.first, now);
    }
}

bool DmxSender::blackout() {
    // Dark is the last word: no refresh brings the colour back.
    rgb_.reset();
    refresh_ = DmxRefresh{};
    if (dark_ || !sent_) {
        darkened();
        return true;
    }
    if (lost_) {
        return false;
    }
    if (!link_.sendWithin(blackoutFrames(patches_), SETTLE_LIMIT)) {
        lost_ = true;
        return false;
    }
    if (!universes_.empty() && !link_.settle(universes_.front(), SETTLE_LIMIT)) {
        lost_ = true;
        return false;
    }
    darkened();
    return true;
}

std::string DmxSender::blackoutRetryNotice() const {
    return "vantorel: waiting up to " + std::to_string(BLACKOUT_RETRY_LIMIT.count()) +
           " s for olad at " + quotedText(serverName(server_)) +
           " to take the zeros that turn the lights off";
}

std::optional<std::string> DmxSender::blackoutAgain() {
    const Clock::time_point end = Clock::now() + BLACKOUT_RETRY_LIMIT;
    // A stalled olad, once it goes on, handles what the program's connection
    // holds in order, and a later frame wins over an earlier one from
    // anywhere: the zeros go after the last frames there. A fresh
    // connection serves once that one is closed (olad gone, or started
    // again).
    if (!dark_ && zerosDelivered(link_, end)) {
        darkened();
    }
    while (!dark_ && Clock::now() < end) {
        std::string why;
        if (std::optional<OlaLink> fresh =
                OlaLink::connect(server_, why, std::min(OLAD_CONNECT_LIMIT, leftUntil(end)))) {
            fresh->neverWaitToWrite();
            if (zerosDelivered(*fresh, end)) {
                darkened();
            }
        } else {
            std::this_thread::sleep_for(std::min(RETRY_PAUSE, leftUntil(end)));
        }
    }
    if (dark_) {
        return std::nullopt;
    }
    disarmSignalBlackout();
    return "vantorel: the lights on " + universesText(universes_) + " may still be lit";
}

// The zeros on `link`, then olad's answer that it took them, up to `end`;
// false when the connection closed first or `end` passed. A stalled olad
// takes a new connection in once it goes on, and answers then.
bool DmxSender::zerosDelivered(OlaLink& link, Clock::time_point end) {
    // A silence is no failure here: the answer is waited for to the end.
    static_cast<void>(link.sendWithin(blackoutFrames(patches_), leftUntil(end)));
    return universes_.empty() || link.settle(universes_.front(), leftUntil(end));
}

void DmxSender::darkened() {
    dark_ = true;
    disarmSignalBlackout();
}

std::optional<std::string> DmxSender::lost() const {
    if (!lost_) {
        return std::nullopt;
    }
    return lostConnectionMessage(server_);
}

bool DmxSender::armSignalBlackout(std::string& why) {
    return vantorel::armSignalBlackout(server_, link_.encodedFrames(blackoutFrames(patches_)), why);
}

}  // namespace vantorel
