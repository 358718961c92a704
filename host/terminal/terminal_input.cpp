/*
 * Turns the bytes that arrive on a descriptor into events, one per call of next(). Its loop first
 * offers the gathered bytes to the decoder and calls fill() to wait and read only when they give
 * no event. Bytes and their arrival times are kept side by side, so whatever changes one must
 * change the other. After the input ends, leftover bytes are still decoded before the end is
 * reported, and keyInputOf() turns each result into an answer for the host.
 */
#include "host/terminal/terminal_input.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>

#include "platform/fd_io.hpp"

namespace vantorel {

namespace {

constexpr std::size_t READ_BYTES = 1024;

}  // namespace

std::optional<HostInput> keyInputOf(const TerminalRead& read, KeyWait wait, PolledEnd polledEnd) {
    switch (read.kind) {
        case TerminalRead::Kind::EVENT:
            if (read.event.kind == TerminalEvent::Kind::KEY) {
                return HostInput::of(read.event.key);
            }
            return std::nullopt;  // replies to our queries are never keys
        case TerminalRead::Kind::NOTHING:
            return HostInput::none();
        case TerminalRead::Kind::INTERRUPTED:
            return std::nullopt;
        case TerminalRead::Kind::END:
            // Only a poll under NO_KEY hides the end; a wait that blocks gets the end of input
            // even then, as no key could ever finish it.
            return !wait.waits() && polledEnd == PolledEnd::NO_KEY ? HostInput::none()
                                                                   : HostInput::endOfInput();
    }
    return std::nullopt;
}

long long monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole milliseconds, rounded down: 12 s and 345678901 ns give 12345.
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

TerminalRead TerminalInput::next(int timeoutMs, std::span<const int> watched) {
    if (fd_ < 0) {
        return waitAfterEnd(timeoutMs, watched);
    }
    const long long start = monotonicMs();
    bool looked = false;
    for (;;) {
        int escapeWaitMs = -1;
        if (!pending_.empty()) {
            // The oldest byte sets the age, so later bytes don't restart the timeout of an Esc
            // already waiting.
            const long long waited = monotonicMs() - chunks_.front().arrivedMs;
            // Nothing more comes after the end: an unfinished sequence is
            // settled at once.
            const int sinceMs = ended_
                                    ? ESC_TIMEOUT_MS
                                    : static_cast<int>(std::min<long long>(waited, ESC_TIMEOUT_MS));
            const DecodeStep step = decodeTerminalInput(pending_, sinceMs, options_);
            if (!step.needMore && step.event) {
                consume(step.consumed);
                return {TerminalRead::Kind::EVENT, *step.event};
            }
            if (ended_) {
                pending_.clear();
                chunks_.clear();
            }
            // When this time runs out with no new byte, the next pass decodes the same bytes as
            // timed out, which settles a lone Esc as a key.
            escapeWaitMs = std::max(0, ESC_TIMEOUT_MS - sinceMs);
        }
        if (ended_) {
            // A call that has already waited in fill() reports the end at once; otherwise the
            // watched descriptors get their wait first.
            return looked ? TerminalRead{TerminalRead::Kind::END, {}}
                          : waitAfterEnd(timeoutMs, watched);
        }
        int waitMs = escapeWaitMs;  // for ever when nothing is pending
        if (timeoutMs >= 0) {
            const auto left =
                static_cast<int>(std::max<long long>(0, timeoutMs - (monotonicMs() - start)));
            // Needs one look first, so a timeout of 0 still polls once and decodes what that
            // brought.
            if (left == 0 && looked) {
                return {TerminalRead::Kind::NOTHING, {}};
            }
            // The shorter wait wins: with 50 ms left to the caller and 20 ms to the escape, it
            // waits 20.
            waitMs = waitMs < 0 ? left : std::min(waitMs, left);
        }
        // EVENT stands here for no interruption; fill() overwrites it only to end the call.
        TerminalRead::Kind interruption = TerminalRead::Kind::EVENT;
        fill(waitMs, watched, interruption);
        looked = true;
        if (interruption != TerminalRead::Kind::EVENT) {
            return {interruption, {}};
        }
    }
}

// With nothing more to read, a wait on descriptors outside still lasts
// until one of them can be read or its time is up.
TerminalRead TerminalInput::waitAfterEnd(int timeoutMs, std::span<const int> watched) const {
    const bool watching =
        std::any_of(watched.begin(), watched.end(), [](int fd) { return fd >= 0; });
    if (watching && waitReadable(watched, timeoutMs, waitMask_) < 0) {
        return {TerminalRead::Kind::INTERRUPTED, {}};
    }
    return {TerminalRead::Kind::END, {}};
}

// Reads what the terminal has, waiting up to `waitMs` for it; the wait
// ends early, `interruption` set, at a signal (INTERRUPTED) or when one of
// `watched` can be read (NOTHING).
bool TerminalInput::fill(int waitMs, std::span<const int> watched,
                         TerminalRead::Kind& interruption) {
    constexpr std::size_t MOST_WATCHED = 2;
    // The terminal must stay in slot 0, as bit 0 of the result is tested for it below; at most two
    // watched descriptors fit behind it.
    std::array<int, 1 + MOST_WATCHED> fds{fd_, -1, -1};
    std::copy_n(watched.begin(), std::min(watched.size(), MOST_WATCHED), fds.begin() + 1);
    const int ready = waitReadable(fds, waitMs, waitMask_);
    if (ready < 0) {
        if (errno == EINTR) {
            interruption = TerminalRead::Kind::INTERRUPTED;
        } else {
            ended_ = true;
        }
        return false;
    }
    // Terminal bytes come first when both are ready. A result of 0 is a plain timeout and leaves
    // the decision to next().
    if ((ready & 1) == 0) {
        if (ready != 0) {
            interruption = TerminalRead::Kind::NOTHING;
        }
        return false;
    }
    std::array<char, READ_BYTES> bytes{};
    const ssize_t count = ::read(fd_, bytes.data(), bytes.size());
    if (count > 0) {
        pending_.append(bytes.data(), static_cast<std::size_t>(count));
        // Chunk sizes add up to the length of the pending bytes, which lets next() take the front
        // chunk whenever bytes are pending.
        chunks_.push_back({static_cast<std::size_t>(count), monotonicMs()});
        return true;
    }
    if (count < 0 && errno == EINTR) {
        interruption = TerminalRead::Kind::INTERRUPTED;
    } else if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        ended_ = true;  // the end, or a hang-up (EIO)
    }
    return false;
}

// A chunk used in part keeps its arrival time: taking 4 bytes from chunks of 3 and 5 drops the
// first and leaves 4 in the second.
void TerminalInput::consume(std::size_t count) {
    pending_.erase(0, count);
    while (count > 0 && !chunks_.empty()) {
        Chunk& oldest = chunks_.front();
        const std::size_t taken = std::min(count, oldest.size);
        oldest.size -= taken;
        count -= taken;
        if (oldest.size == 0) {
            chunks_.pop_front();
        }
    }
}

void TerminalInput::discard() {
    pending_.clear();
    chunks_.clear();
    // Unread bytes are flushed from the kernel's queue only on a terminal; a pipe or file keeps
    // them.
    if (fd_ >= 0 && isatty(fd_) == 1) {
        tcflush(fd_, TCIFLUSH);
    }
}

}  // namespace vantorel
