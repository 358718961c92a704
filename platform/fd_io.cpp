#include "platform/fd_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vantorel {

namespace {

// Whether to write again: room came, or a signal cut the wait short.
bool roomWithin(int fd, int roomWaitMs) {
    if (roomWaitMs == NEVER_WAIT_FOR_ROOM) {
        return false;
    }
    pollfd room{fd, POLLOUT, 0};
    const int ready = ::poll(&room, 1, roomWaitMs);
    return ready == 1 || (ready < 0 && errno == EINTR);
}

}  // namespace

WriteOutcome writeAll(int fd, std::string_view bytes, int roomWaitMs) {
    WriteOutcome outcome;
    while (outcome.written < bytes.size()) {
        const ssize_t written =
            ::write(fd, bytes.data() + outcome.written, bytes.size() - outcome.written);
        if (written > 0) {
            outcome.written += static_cast<std::size_t>(written);
            continue;
        }
        if (written == 0) {
            return outcome;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if ((error == EAGAIN || error == EWOULDBLOCK) && roomWithin(fd, roomWaitMs)) {
            continue;
        }
        outcome.error = error;
        return outcome;
    }
    return outcome;
}

void stopNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
}

}  // namespace vantorel
