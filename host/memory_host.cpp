/*
 * Plays back a script of keys and keeps a simulated clock, recording what the program shows and
 * how long it waits. Scripted steps are queued at the back and consumed from the front by key
 * reads and discards. Colours shown queue reports for later frames, which can be taken only once
 * the clock reaches them. Unless real time is kept, that clock moves only in waitUntil.
 */
#include "host/memory_host.hpp"

#include <algorithm>

namespace vantorel {

void MemoryHost::type(std::string_view characters) {
    for (const char c : characters) {
        press(characterKey(static_cast<std::uint8_t>(c)));
    }
}

void MemoryHost::press(KeyPress key) {
    script_.push_back({Step::Kind::KEY, key, 0});
}

void MemoryHost::press(std::initializer_list<KeyPress> keys) {
    for (const KeyPress key : keys) {
        press(key);
    }
}

void MemoryHost::holdPolls(int count) {
    script_.push_back({Step::Kind::HOLD, {}, count});
}

void MemoryHost::pause() {
    script_.push_back({Step::Kind::PAUSE, {}, 0});
}

void MemoryHost::show(const DisplayState& state) {
    // Only the address is kept, so the state must outlive later waiting reads, which copy it.
    onScreen_ = &state;
    ++presents_;
    backgroundOnScreen_ = state.background;
    if (keepTranscript_) {
        transcript_ += state.changes.printed;
    }
}

HostInput MemoryHost::readKey(KeyWait wait) {
    if (wait.waits() && onScreen_ != nullptr) {
        screenAtLastWait_ = *onScreen_;
    }
    while (!script_.empty()) {
        Step& step = script_.front();
        if (step.kind == Step::Kind::KEY) {
            const KeyPress key = step.key;
            script_.pop_front();
            return HostInput::of(key);
        }
        // Only a poll uses up a hold: after holdPolls(2) and a key, two polls find nothing and the
        // third drops the hold and returns the key. A waiting read skips the hold at once.
        if (step.kind == Step::Kind::HOLD && wait == KeyWait::POLL && step.polls > 0) {
            --step.polls;
            return HostInput::none();
        }
        script_.pop_front();  // a hold used up, or any marker a waiting read passes
    }
    return wait.waits() ? HostInput::endOfInput() : HostInput::none();
}

void MemoryHost::discardTypeAhead() {
    // The pause marker itself stays, so another discard removes nothing until a read has passed
    // it.
    while (!script_.empty() && script_.front().kind != Step::Kind::PAUSE) {
        script_.pop_front();
    }
}

void MemoryHost::finish(const DisplayState& state, ScreenAtEnd /*atEnd*/) {
    // The end is not shown, but what it printed is part of the transcript.
    if (keepTranscript_) {
        transcript_ += state.changes.printed;
    }
    finished_ = true;
}

RunFrames MemoryHost::prepareRun() const {
    RunFrames frames;
    frames.displays = std::max<std::size_t>(1, std::min(frames_.size(), MOST_FRAMED_DISPLAYS));
    frames.targetsFrames = !frames_.empty();
    frames.present = frames_.empty() ? "none (memory)" : "memory";
    for (std::size_t d = 0; d < frames_.size() && d < MOST_FRAMED_DISPLAYS; ++d) {
        // Division rounds down to the frame under way: at 50 ms with 20 ms frames, frame 2, begun
        // at 40 ms.
        const auto msc = static_cast<std::uint64_t>(now().time_since_epoch() / frames_[d]);
        frames.first.at(d) = {msc, HostTime{frames_[d] * static_cast<std::int64_t>(msc)}};
        frames.refresh.at(d) = frames_[d];
    }
    return frames;
}

void MemoryHost::showBackground(const RunColor& color) {
    ++presents_;
    backgroundOnScreen_ = color.color;
    presentedAt_ = now();
    runColors_.push_back(color);
    if (frames_.empty() || withholdReports_) {
        return;
    }
    ++backgroundsReported_;
    const bool late = lateEvery_ > 0 && backgroundsReported_ % lateEvery_ == 0;
    for (std::size_t d = 0; d < frames_.size() && d < MOST_FRAMED_DISPLAYS; ++d) {
        const auto next = static_cast<std::uint64_t>(now().time_since_epoch() / frames_[d]) + 1;
        // At 50 ms with 20 ms frames the next is 3: a target of 2 becomes 3, a target of 5 stays,
        // and a late colour gets one more.
        const std::uint64_t msc = std::max(color.targetMsc.at(d), next) + (late ? 1 : 0);
        reports_.push_back({color.serial, d, HostTime{frames_[d] * static_cast<std::int64_t>(msc)},
                            msc, PresentMode::COPY});
    }
}

std::optional<ShownReport> MemoryHost::takeShown() {
    // Reports are queued by colour, not by time; differing refreshes or a late frame can put an
    // earlier one behind.
    const auto ready = std::min_element(
        reports_.begin(), reports_.end(),
        [](const ShownReport& a, const ShownReport& b) { return a.shown < b.shown; });
    if (ready == reports_.end() || ready->shown > now()) {
        return std::nullopt;
    }
    const ShownReport report = *ready;
    reports_.erase(ready);
    return report;
}

HostInput MemoryHost::waitUntil(HostTime time, HostDuration watched) {
    if (realTime_) {
        sleepUntilPrecisely(time, watched);
        return HostInput::none();
    }
    // Recorded before the clock moves; a time already past gives a zero length and never turns the
    // clock back.
    waits_.push_back({backgroundOnScreen_, std::max(time - now_, HostDuration::zero())});
    now_ = std::max(now_, time);
    return HostInput::none();
}

std::size_t MemoryHost::keysLeft() const {
    std::size_t keys = 0;
    for (const Step& step : script_) {
        keys += step.kind == Step::Kind::KEY ? 1 : 0;
    }
    return keys;
}

}  // namespace vantorel
