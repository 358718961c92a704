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

// The lights of a run that sends to none.
struct NoLights {
    void show(std::uint32_t /*rgb*/) {}
    void keepAlive() {}
    std::optional<HostTime> refreshDue() const { return std::nullopt; }
    bool blackout() { return true; }
    std::string blackoutRetryNotice() const { return {}; }
    std::optional<std::string> blackoutAgain() { return std::nullopt; }
    std::optional<std::string> lost() const { return std::nullopt; }
};
static_assert(LightsOperations<NoLights>);

// For tests: keeps every colour the lights were given, and can find their
// server gone, as a sender does, at the show that finds it.
class RecordedLights {
public:
    void show(std::uint32_t rgb) {
        if (lost_) {
            return;
        }
        shown_.push_back(rgb);
        if (shown_.size() == lostAtShow_) {
            lost_ = lostMessage_;
        }
    }
    void keepAlive() {}
    std::optional<HostTime> refreshDue() const { return std::nullopt; }
    bool blackout() {
        shown_.push_back(0);
        return true;
    }
    std::string blackoutRetryNotice() const { return {}; }
    std::optional<std::string> blackoutAgain() { return std::nullopt; }
    std::optional<std::string> lost() const { return lost_; }

    // The server is found gone at the `count`th colour shown.
    void loseAtShow(std::size_t count, std::string message) {
        lostAtShow_ = count;
        lostMessage_ = std::move(message);
    }
    const std::vector<std::uint32_t>& shown() const { return shown_; }

private:
    std::vector<std::uint32_t> shown_;
    std::optional<std::string> lost_;
    std::size_t lostAtShow_ = 0;
    std::string lostMessage_;
};
static_assert(LightsOperations<RecordedLights>);

// For tests: the colours a follower is given, one frame a wait, then the
// server gone.
class ScriptedFrames {
public:
    explicit ScriptedFrames(std::deque<std::uint32_t> colors) : colors_(std::move(colors)) {}

    void listen() {}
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
