#pragma once

#include <algorithm>
#include <chrono>

#include "pc/keys.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// How long a read of a key may wait: not at all (a poll), until a key comes,
// or until a moment at which the program has other work (the lights' frames
// sent again); a read that reaches that moment finds no key.
struct KeyWait {
    enum class Kind { POLL, BLOCK, UNTIL };
    Kind kind = Kind::BLOCK;
    HostTime until{};

    static const KeyWait POLL;
    static const KeyWait BLOCK;
    static KeyWait upTo(HostTime when) { return {Kind::UNTIL, when}; }

    bool operator==(const KeyWait&) const = default;
    // Whether the read may wait at all: a read that waits and finds the
    // input at its end reports the end, where a poll finds no key.
    bool waits() const { return kind != Kind::POLL; }
    bool isOver(HostTime now) const { return kind == Kind::UNTIL && now >= until; }
    // For poll(2): 0, -1 (for ever), or the milliseconds left, rounded up so
    // the read never ends before its moment.
    int timeoutMs(HostTime now) const {
        if (kind != Kind::UNTIL) {
            return kind == Kind::POLL ? 0 : -1;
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
