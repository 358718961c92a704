/*
 * Moves bytes out through descriptors and waits for input on them, with waits bounded where the
 * caller asks. writeAll() is the basic loop; writeWithin() calls it without waiting and does its
 * own polling against one deadline, holding a NotWaiting so that no write can block. No state is
 * kept between calls, but the descriptor's flags change while writeWithin() runs.
 */
#include "platform/fd_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>

namespace vantorel {

namespace {

// Whether to write again: room came, or a signal cut the wait short.
bool roomWithin(int fd, int roomWaitMs) {
    if (roomWaitMs == NEVER_WAIT_FOR_ROOM) {
        return false;
    }
    pollfd room{fd, POLLOUT, 0};
    const int ready = ::poll(&room, 1, roomWaitMs);
    // An error or hang-up also counts as ready; the next write then reports it.
    return ready == 1 || (ready < 0 && errno == EINTR);
}

// Monotonic, so setting the system's clock does not move a deadline.
long millisecondsNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    constexpr long MS_PER_S = 1000;
    constexpr long NS_PER_MS = 1000000;
    return now.tv_sec * MS_PER_S + now.tv_nsec / NS_PER_MS;
}

// The descriptor's own flags, put back when it goes; O_NONBLOCK meanwhile.
class NotWaiting {
public:
    explicit NotWaiting(int fd) : fd_(fd), flags_(::fcntl(fd, F_GETFL)) {
        // Stays false when the flag was already set or could not be set, so the destructor undoes
        // only a change made here.
        changed_ = flags_ >= 0 && (flags_ & O_NONBLOCK) == 0 &&
                   ::fcntl(fd, F_SETFL, flags_ | O_NONBLOCK) == 0;
    }
    // The flags belong to the open file, shared with duplicates and other processes, so a change
    // left behind would reach them too.
    ~NotWaiting() {
        if (changed_) {
            ::fcntl(fd_, F_SETFL, flags_);
        }
    }
    NotWaiting(const NotWaiting&) = delete;
    NotWaiting& operator=(const NotWaiting&) = delete;
    NotWaiting(NotWaiting&&) = delete;
    NotWaiting& operator=(NotWaiting&&) = delete;

private:
    int fd_;
    int flags_;
    bool changed_ = false;
};

}  // namespace

WriteOutcome writeWithin(int fd, std::string_view bytes, int limitMs) {
    const NotWaiting notWaiting(fd);
    const long end = millisecondsNow() + limitMs;
    WriteOutcome outcome;
    while (!outcome.complete(bytes)) {
        const WriteOutcome part = writeAll(fd, bytes.substr(outcome.written), NEVER_WAIT_FOR_ROOM);
        outcome.written += part.written;
        outcome.error = part.error;
        const long left = end - millisecondsNow();
        // A write that took nothing without a failure leaves error 0 and ends here too. The time
        // is checked after writing, so even a limit of 0 gets one attempt.
        if (outcome.complete(bytes) || (part.error != EAGAIN && part.error != EWOULDBLOCK) ||
            left <= 0) {
            break;
        }
        pollfd room{fd, POLLOUT, 0};
        // The result does not matter: after room, a timeout or a signal, the loop writes again and
        // checks the time.
        static_cast<void>(::poll(&room, 1, static_cast<int>(left)));
    }
    return outcome;
}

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
        // Saved first, since the poll() in roomWithin() may change errno.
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

int waitReadable(std::span<const int> fds, int timeoutMs, const sigset_t* mask) {
    constexpr std::size_t MOST = 4;
    std::array<pollfd, MOST> requests{};
    const std::size_t count = std::min(fds.size(), MOST);
    for (std::size_t i = 0; i < count; ++i) {
        // poll() passes over a negative descriptor.
        requests.at(i) = pollfd{fds[i], POLLIN, 0};
    }
    const timespec wait{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000};
    // The mask is swapped and the wait begun in one step, so a signal it lets through cannot slip
    // in between.
    const int ready = ::ppoll(requests.data(), count, timeoutMs < 0 ? nullptr : &wait, mask);
    if (ready < 0) {
        return -1;
    }
    int which = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (requests.at(i).revents != 0) {
            // Descriptors 0 and 2 ready give 1 | 4 = 5.
            which |= 1 << i;
        }
    }
    return which;
}

void stopNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
}

}  // namespace vantorel
