#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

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

// Waits until one of `fds` (a negative one is none) can be read, has hung
// up or failed, or `timeoutMs` has passed (negative: for ever), under the
// signal mask `mask` meanwhile (null: the one in force). The ones that can,
// as bits (1 << their index); 0 when the time ran out; -1 when a signal came.
int waitReadable(std::span<const int> fds, int timeoutMs, const sigset_t* mask = nullptr);

// Makes reads and writes on `fd` wait again, after an open that must not
// (O_NONBLOCK: a pipe's open waits for the other end).
void stopNonBlocking(int fd);

// Writes what `fd` takes of `bytes` within `limitMs` in all, whether or not
// the descriptor waits: one that does (a terminal no one reads) is made not
// to meanwhile, and room is waited for with poll(). For a signal handler,
// which must end the process even when no one reads: calls only fcntl(),
// write(), poll() and clock_gettime().
WriteOutcome writeWithin(int fd, std::string_view bytes, int limitMs);

// Owns one open file descriptor.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // The descriptor, for an owner of another kind to close.
    int release() { return std::exchange(fd_, -1); }

    // Closes the descriptor; the errno of a failed close, or 0.
    int close() {
        const int fd = std::exchange(fd_, -1);
        // On Linux the descriptor is gone even when close reports EINTR, so
        // it is never closed a second time.
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
            return errno;
        }
        return 0;
    }

private:
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    int fd_;
};

}  // namespace vantorel
