#pragma once

#include <csignal>
#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "host/host_input.hpp"
#include "host/terminal/terminal_keys.hpp"

namespace vantorel {

// One thing read from the terminal, or why nothing was.
struct TerminalRead {
    enum class Kind {
        EVENT,        // `event`
        NOTHING,      // the time ran out
        INTERRUPTED,  // a signal came (a resize): look at it, then read again
        END,          // the terminal hung up or its input ended
    };
    Kind kind = Kind::NOTHING;
    TerminalEvent event{};
};

// The terminal's input as events: bytes gathered with poll() and read(), cut
// into keys and replies by the decoder with the time each byte has waited.
class TerminalInput {
public:
    explicit TerminalInput(int fd = -1) : fd_(fd) {}

    void setOptions(const DecoderOptions& options) { options_ = options; }
    const DecoderOptions& options() const { return options_; }
    // The signal mask in force while waiting (ppoll), or null to keep the
    // current one.
    void setWaitMask(const sigset_t* mask) { waitMask_ = mask; }

    // The next event. `timeoutMs` 0 never waits: an unfinished sequence is
    // kept for the next call, unless it has waited the Esc timeout already.
    // Negative waits until an event comes. The wait also ends, with
    // NOTHING, when one of `watched` (descriptors outside, -1 for none) can
    // be read; at the end of the input, or with none, it waits for them
    // before it says END, so a watch never comes round at once for ever.
    TerminalRead next(int timeoutMs, std::span<const int> watched = {});
    // Whether nothing more can come: the end, or a hang-up.
    bool ended() const { return fd_ < 0 || ended_; }
    // Drops everything typed and not yet taken.
    void discard();

private:
    struct Chunk {
        std::size_t size = 0;
        long long arrivedMs = 0;
    };
    void consume(std::size_t count);
    bool fill(int waitMs, std::span<const int> watched, TerminalRead::Kind& interruption);
    TerminalRead waitAfterEnd(int timeoutMs, std::span<const int> watched) const;

    int fd_;
    DecoderOptions options_{};
    const sigset_t* waitMask_ = nullptr;
    std::string pending_;
    std::deque<Chunk> chunks_;  // when each part of `pending_` arrived
    bool ended_ = false;
};

// What the end of the terminal's input gives a host that polls or watches:
// the end of input, or no key yet (when the input may be the null device, a follower
// keeps following).
enum class PolledEnd { END_OF_INPUT, NO_KEY };

// What one read of the terminal gives a host asked for a key: a key, no key
// yet, or the end. nullopt when the host reads again: the read was a reply
// to a query, a resize, or a character no PC key gives.
std::optional<HostInput> keyInputOf(const TerminalRead& read, KeyWait wait, PolledEnd polledEnd);

// Milliseconds of the monotonic clock.
long long monotonicMs();

}  // namespace vantorel
