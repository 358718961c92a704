#pragma once

#include <algorithm>
#include <array>
#include <chrono>

#include "pc/keys.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// How long a read of a key may wait: not at all (a poll), until a key comes,
// until a moment at which the program has other work (the lights' frames
// sent again), or until a moment or the input of a descriptor outside the
// host, whichever is first (a watch: a follower's wait on its frames and its
// keys together); a read that reaches that moment, or that input, finds no
// key. A watch meets the end of the host's input as a poll does, and may end
// early with no key: the caller looks at what it watches and watches again.
struct KeyWait {
    enum class Kind { POLL, BLOCK, UNTIL, WATCH };
    Kind kind = Kind::BLOCK;
    // HostTime::max() for a watch that no moment ends.
    HostTime until{};
    // A watch's descriptors outside the host, -1 where there is none: the
    // follower's connection to olad, and the redirected standard input's.
    std::array<int, 2> watched{-1, -1};

    static const KeyWait POLL;
    static const KeyWait BLOCK;
    static KeyWait upTo(HostTime when) { return {Kind::UNTIL, when}; }
    static KeyWait watching(int fd, HostTime when = HostTime::max()) {
        return {Kind::WATCH, when, {fd, -1}};
    }
    // The same watch with one descriptor more.
    KeyWait alsoWatching(int fd) const {
        KeyWait wait = *this;
        wait.watched[1] = fd;
        return wait;
    }

    bool operator==(const KeyWait&) const = default;
    // Whether the read may wait at all and, finding the input at its end,
    // reports the end, where a poll (and a watch) finds no key.
    bool waits() const { return kind == Kind::BLOCK || kind == Kind::UNTIL; }
    bool isOver(HostTime now) const {
        return (kind == Kind::UNTIL || kind == Kind::WATCH) && now >= until;
    }
    // For poll(2): 0, -1 (for ever), or the milliseconds left, rounded up so
    // the read never ends before its moment.
    int timeoutMs(HostTime now) const {
        if (kind == Kind::POLL || kind == Kind::BLOCK) {
            return kind == Kind::POLL ? 0 : -1;
        }
        if (until == HostTime::max()) {
            return -1;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        return static_cast<int>(std::clamp<decltype(left)>(left, 0, 1'000'000));
    }
};

inline constexpr KeyWait KeyWait::POLL{KeyWait::Kind::POLL, {}};
inline constexpr KeyWait KeyWait::BLOCK{KeyWait::Kind::BLOCK, {}};

// What a host delivers when asked for a key.
struct HostInput {
    enum class Kind { NONE, KEY, END_OF_INPUT, CLOSE };
    Kind kind = Kind::NONE;
    KeyPress key{};

    static HostInput none() { return {}; }
    static HostInput of(KeyPress key) { return {Kind::KEY, key}; }
    static HostInput endOfInput() { return {Kind::END_OF_INPUT, {}}; }
    static HostInput close() { return {Kind::CLOSE, {}}; }
};

}  // namespace vantorel
