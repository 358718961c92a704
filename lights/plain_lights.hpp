#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "lights/lights_operations.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// The lights of a program that sends to none.
struct NoLights {
    void show(std::uint32_t /*rgb*/, HostTime /*now*/) {}
    void keepAlive(HostTime /*now*/) {}
    std::optional<HostTime> refreshDue() const { return std::nullopt; }
    bool blackout() { return true; }
    std::string blackoutRetryNotice() const { return {}; }
    std::optional<std::string> blackoutAgain() { return std::nullopt; }
    std::optional<std::string> lost() const { return std::nullopt; }
};
static_assert(LightsOperations<NoLights>);

// For tests: keeps every colour the lights were given and when, on the
// host's clock; can find their server gone, as a sender does, at the show
// that finds it, and can want each colour again after a while without one,
// as a DMX sender does.
class RecordedLights {
public:
    void show(std::uint32_t rgb, HostTime now) {
        if (lost_) {
            return;
        }
        record(rgb, now);
        if (sent_.size() == lostAtShow_) {
            lost_ = lostMessage_;
        }
    }
    void keepAlive(HostTime now) {
        if (const std::optional<HostTime> due = refreshDue(); due && now >= *due) {
            record(sent_.back(), now);
        }
    }
    std::optional<HostTime> refreshDue() const {
        if (refreshAfter_ == HostDuration::zero() || times_.empty() || lost_) {
            return std::nullopt;
        }
        return times_.back() + refreshAfter_;
    }
    // Dark is the last word: no refresh brings the colour back.
    bool blackout() {
        sent_.push_back(0);
        refreshAfter_ = HostDuration::zero();
        return true;
    }
    std::string blackoutRetryNotice() const { return {}; }
    std::optional<std::string> blackoutAgain() { return std::nullopt; }
    std::optional<std::string> lost() const { return lost_; }

    // The server is found gone at the `count`th colour sent.
    void loseAtShow(std::size_t count, std::string message) {
        lostAtShow_ = count;
        lostMessage_ = std::move(message);
    }
    // The last colour is wanted again `after` it was given.
    void refreshAfter(HostDuration after) { refreshAfter_ = after; }
    const std::vector<std::uint32_t>& sent() const { return sent_; }
    // When each colour sent was given (not the blackout).
    const std::vector<HostTime>& times() const { return times_; }

private:
    void record(std::uint32_t rgb, HostTime now) {
        sent_.push_back(rgb);
        times_.push_back(now);
    }

    std::vector<std::uint32_t> sent_;
    std::vector<HostTime> times_;
    std::optional<std::string> lost_;
    std::size_t lostAtShow_ = 0;
    std::string lostMessage_;
    HostDuration refreshAfter_{};
};
static_assert(LightsOperations<RecordedLights>);

// For tests: the colours a follower is given, one frame a wait, then the
// server gone.
class ScriptedFrames {
public:
    explicit ScriptedFrames(std::deque<std::uint32_t> colors) : colors_(std::move(colors)) {}

    void listen(HostTime /*now*/) {}
    bool receive(std::chrono::milliseconds /*timeout*/) {
        arrived_ = !colors_.empty();
        return arrived_;
    }
    int descriptor() const { return -1; }
    std::optional<std::uint32_t> takeColor() {
        if (!arrived_) {
            return std::nullopt;
        }
        arrived_ = false;
        const std::uint32_t rgb = colors_.front();
        colors_.pop_front();
        return rgb;
    }
    std::string lostMessage() const { return "vantorel: the frames ended"; }
    std::optional<std::string> takeNotice() { return std::nullopt; }

private:
    std::deque<std::uint32_t> colors_;
    bool arrived_ = false;
};
static_assert(FollowedLightsOperations<ScriptedFrames>);

}  // namespace vantorel
