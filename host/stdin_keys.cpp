#include "host/stdin_keys.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vantorel {

namespace {

// A discard drops at most what a full pipe holds, so a writer that never
// stops cannot keep the program in the discard for ever.
constexpr std::size_t DISCARD_LIMIT = std::size_t{64} * 1024;

// Waits until fd can be read without blocking (data, its end, or an error).
// The descriptor is shared with the parent shell, so it stays in blocking
// mode and poll() alone keeps reads from waiting.
bool waitReadable(int fd, int timeoutMs) {
    pollfd request{fd, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&request, 1, timeoutMs);
        if (ready >= 0) {
            return ready > 0;
        }
        if (errno != EINTR) {
            return true;  // let the read report the failure as the end
        }
    }
}

}  // namespace

HostInput StdinKeys::read(KeyWait wait, int timeoutMs) {
    if (begin_ == end_ && !atEnd_) {
        fill(wait == KeyWait::POLL ? 0 : timeoutMs);
    }
    if (begin_ < end_) {
        return HostInput::of(characterKey(buffer_[begin_++]));
    }
    return atEnd_ ? HostInput::endOfInput() : HostInput::none();
}

void StdinKeys::discardReady() {
    std::size_t dropped = end_ - begin_;
    begin_ = end_ = 0;
    while (dropped < DISCARD_LIMIT && fill(0)) {
        dropped += end_;
        begin_ = end_ = 0;
    }
}

bool StdinKeys::fill(int timeoutMs) {
    if (atEnd_ || !waitReadable(fd_, timeoutMs)) {
        return false;
    }
    ssize_t count = 0;
    do {
        count = ::read(fd_, buffer_.data(), buffer_.size());
    } while (count < 0 && errno == EINTR);
    if (count > 0) {
        begin_ = 0;
        end_ = static_cast<std::size_t>(count);
        return true;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return false;  // someone else made the descriptor non-blocking: nothing yet
    }
    atEnd_ = true;  // the end of the stream, or a failure that nothing can undo
    return false;
}

}  // namespace vantorel
