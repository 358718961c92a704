#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/clock.hpp"

namespace vantorel {

// The host's time, which the sender is given with every frame.
using OutboxTime = HostTime;
using DmxFrameBytes = std::vector<std::uint8_t>;

// What the sender owes olad, and what it knows of olad's silence, kept apart
// from the connection so that the rules are plain functions of the frames
// given, the connection's room and the time.
//
// Only the latest colour matters to a fixture: a frame the connection could
// not take yet is replaced by a newer one of its universe. olad answers the
// questions of one connection in order, once it has handled everything sent
// before them; a stopped olad shows only by its silence, since the kernel
// goes on taking bytes for it until megabytes of buffers are full.
class DmxOutbox {
public:
    // How often a question goes out while frames do.
    static constexpr std::chrono::milliseconds ASK_EVERY{250};
    // No answer, or no room for a waiting frame, this long: olad is gone.
    static constexpr std::chrono::milliseconds SILENCE_LIMIT{2000};

    explicit DmxOutbox(OutboxTime now) : lastAsked_(now - ASK_EVERY) {}

    // A frame for `universe`, in place of the one of that universe still waiting.
    void put(unsigned universe, const DmxFrameBytes& frame, OutboxTime now);
    // The oldest waiting frame, for the connection when it has room.
    const std::pair<unsigned, DmxFrameBytes>* next() const;
    // The connection took next() whole at `now`.
    void taken(OutboxTime now);
    bool empty() const { return waiting_.empty(); }
    std::size_t waiting() const { return waiting_.size(); }

    // Whether a question should go out now: none is waiting for its answer
    // and the last went out ASK_EVERY ago.
    bool askDue(OutboxTime now) const;
    void asked(OutboxTime now);
    void answered();
    bool awaitingAnswer() const { return asked_ != answered_; }

    // olad has answered nothing, or taken no waiting frame, for SILENCE_LIMIT.
    bool silent(OutboxTime now) const;
    // When silent() turns true unless an answer or room comes first;
    // nothing while nothing waits.
    std::optional<OutboxTime> silentFrom() const;

private:
    std::deque<std::pair<unsigned, DmxFrameBytes>> waiting_;
    // Where each waiting universe's frame is, counted from the first frame
    // ever taken, so that a put for one of a thousand universes finds it at
    // once.
    std::unordered_map<unsigned, std::size_t> placeOf_;
    std::size_t taken_ = 0;
    // Since when the oldest waiting frame has waited for room.
    OutboxTime waitingSince_{};
    unsigned asked_ = 0;
    unsigned answered_ = 0;
    OutboxTime lastAsked_;
};

// When each universe is due for its current frame again. olad sends a
// universe only when its source does, and many receivers take a universe
// that has carried nothing for a while as lost (an E1.31 receiver after
// 2.5 s) and go dark, while a fixture switched on late would wait for the
// next change: so a universe that has been sent nothing for a second gets
// its frame again. The second counts from its last frame, so a running
// strobe sends nothing extra.
class DmxRefresh {
public:
    static constexpr std::chrono::milliseconds REFRESH_AFTER{1000};

    void sent(unsigned universe, OutboxTime now);
    // The universes due at `now`, in the order first sent.
    std::vector<unsigned> due(OutboxTime now) const;
    // When the next is due; nothing before the first frame.
    std::optional<OutboxTime> next() const;

private:
    std::vector<std::pair<unsigned, OutboxTime>> lastSent_;
    // Where each universe is in lastSent_.
    std::unordered_map<unsigned, std::size_t> placeOf_;
};

}  // namespace vantorel
