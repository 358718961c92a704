#pragma once

#include <array>
#include <cstddef>

#include "host/host_input.hpp"

namespace vantorel {

// The bytes of a redirected standard input (a regular file, a pipe or a
// socket), each one a key. Reading never blocks when asked to poll, even on a
// slow pipe.
class StdinKeys {
public:
    explicit StdinKeys(int fd = 0) : fd_(fd) {}

    // POLL: a key if a byte is ready, else none. BLOCK: waits up to
    // `timeoutMs` (negative: for ever) for a byte; END_OF_INPUT at the end.
    HostInput read(KeyWait wait, int timeoutMs = -1);
    // Drops the bytes that are already there.
    void discardReady();
    // What to watch for the next byte.
    int descriptor() const { return fd_; }

private:
    bool fill(int timeoutMs);

    int fd_;
    std::array<unsigned char, 4096> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
};

}  // namespace vantorel
