/*
 * Holds frames until they are taken, one for each universe, and tracks the times that tell when
 * the other side has gone silent or a universe needs sending again. A put for a waiting universe
 * replaces its frame in place, so a slow receiver gets the newest colour and the queue stays
 * short.
 */
#include "lights/ola/dmx_outbox.hpp"

namespace vantorel {

void DmxOutbox::put(unsigned universe, const DmxFrameBytes& frame, OutboxTime now) {
    // Places count from the first frame ever queued, so they survive pop_front: with 5 taken and 2
    // waiting a new universe gets 7, and after one more is taken its index is 7 - 6 = 1.
    const auto [at, added] = placeOf_.try_emplace(universe, taken_ + waiting_.size());
    if (!added) {
        waiting_[at->second - taken_].second = frame;
        return;
    }
    if (waiting_.empty()) {
        // Silence counts from the moment something waits, not from the
        // last frame of a menu that sent nothing for minutes.
        waitingSince_ = now;
    }
    waiting_.emplace_back(universe, frame);
}

const std::pair<unsigned, DmxFrameBytes>* DmxOutbox::next() const {
    return waiting_.empty() ? nullptr : &waiting_.front();
}

void DmxOutbox::taken(OutboxTime now) {
    if (!waiting_.empty()) {
        placeOf_.erase(waiting_.front().first);
        waiting_.pop_front();
        ++taken_;
    }
    // Progress restarts the wait for the frames still queued.
    waitingSince_ = now;
}

bool DmxOutbox::askDue(OutboxTime now) const {
    return !awaitingAnswer() && now - lastAsked_ >= ASK_EVERY;
}

void DmxOutbox::asked(OutboxTime now) {
    ++asked_;
    lastAsked_ = now;
}

void DmxOutbox::answered() {
    if (awaitingAnswer()) {
        ++answered_;
    }
}

bool DmxOutbox::silent(OutboxTime now) const {
    return (awaitingAnswer() && now - lastAsked_ > SILENCE_LIMIT) ||
           (!waiting_.empty() && now - waitingSince_ > SILENCE_LIMIT);
}

std::optional<OutboxTime> DmxOutbox::silentFrom() const {
    // silent() counts a wait longer than the limit.
    constexpr std::chrono::milliseconds PAST{1};
    std::optional<OutboxTime> from;
    if (awaitingAnswer()) {
        from = lastAsked_ + SILENCE_LIMIT + PAST;
    }
    // The earlier of the two limits wins, since silent() needs only one of them passed.
    if (!waiting_.empty() && (!from || waitingSince_ + SILENCE_LIMIT + PAST < *from)) {
        from = waitingSince_ + SILENCE_LIMIT + PAST;
    }
    return from;
}

void DmxRefresh::sent(unsigned universe, OutboxTime now) {
    const auto [at, added] = placeOf_.try_emplace(universe, lastSent_.size());
    if (added) {
        lastSent_.emplace_back(universe, now);
    } else {
        // Universes are not removed from the list, so the stored index stays right.
        lastSent_[at->second].second = now;
    }
}

std::vector<unsigned> DmxRefresh::due(OutboxTime now) const {
    std::vector<unsigned> universes;
    for (const auto& [universe, at] : lastSent_) {
        if (now - at >= REFRESH_AFTER) {
            universes.push_back(universe);
        }
    }
    return universes;
}

std::optional<OutboxTime> DmxRefresh::next() const {
    std::optional<OutboxTime> earliest;
    for (const auto& [universe, at] : lastSent_) {
        if (!earliest || at + REFRESH_AFTER < *earliest) {
            earliest = at + REFRESH_AFTER;
        }
    }
    return earliest;
}

}  // namespace vantorel
