#pragma once

#include <cstddef>
#include <string_view>

namespace vantorel {

// How long writeAll() waits for room each time a descriptor that does not
// wait (O_NONBLOCK) has none: a count of milliseconds, or one of these.
constexpr int WAIT_FOR_ROOM_FOREVER = -1;
constexpr int NEVER_WAIT_FOR_ROOM = 0;

// What writing everything came to: the bytes the descriptor took, and the
// errno of the failure that stopped it (0 once all were taken, or when a
// write took nothing without a failure).
struct WriteOutcome {
    std::size_t written = 0;
    int error = 0;

    bool complete(std::string_view bytes) const { return written == bytes.size(); }
};

// Writes all of `bytes`, going on after an interruption and after a write
// that took only part of them; stops at any other failure, and when room does
// not come within `roomWaitMs`. Calls only write() and poll(), so a signal
// handler may use it (it changes errno, which a handler saves).
WriteOutcome writeAll(int fd, std::string_view bytes, int roomWaitMs);

}  // namespace vantorel
