/*
 * Fills pipes past what they hold to check where writeAll and writeWithin stop and which errno
 * they report. Each test makes a NonBlockingPipe, measures its bytes against the pipe's capacity
 * and compares the WriteOutcome with what fits. With nobody reading, the write must end at exactly
 * the capacity with EAGAIN; with a thread running drain at the other end, everything must arrive.
 * The last test closes the read end first, which turns the write into EPIPE.
 */
#include "platform/fd_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

namespace vantorel {
namespace {

// A pipe whose write end does not wait (O_NONBLOCK), as a terminal or a
// socket set so.
struct NonBlockingPipe {
    // -1 means not open: if pipe2 fails both ends keep it, and the ASSERT_GE on `write` ends the
    // test.
    int read = -1;
    int write = -1;
    NonBlockingPipe() {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            read = ends[0];
            write = ends[1];
            ::fcntl(write, F_SETFL, ::fcntl(write, F_GETFL) | O_NONBLOCK);
        }
    }
    ~NonBlockingPipe() {
        closeEnd(read);
        closeEnd(write);
    }
    NonBlockingPipe(const NonBlockingPipe&) = delete;
    NonBlockingPipe& operator=(const NonBlockingPipe&) = delete;
    // Taken by reference so that the end becomes -1: one closed early by a test is then not closed
    // again by the destructor, when its number may belong to another file.
    static void closeEnd(int& fd) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    std::size_t capacity() const { return static_cast<std::size_t>(::fcntl(write, F_GETPIPE_SZ)); }
};

std::size_t drain(int fd, std::size_t size) {
    std::string buffer(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        // Each read overwrites the start of the buffer, since only the count matters; asking for
        // `size - got` keeps the count from passing `size`.
        const ssize_t n = ::read(fd, buffer.data(), size - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

TEST(WriteAll, NeverWaitingStopsWhereTheRoomEnds) {
    const NonBlockingPipe pipe;
    ASSERT_GE(pipe.write, 0);
    const std::string bytes(pipe.capacity() + 100, 'x');
    const WriteOutcome outcome = writeAll(pipe.write, bytes, NEVER_WAIT_FOR_ROOM);
    EXPECT_EQ(outcome.written, pipe.capacity());
    EXPECT_EQ(outcome.error, EAGAIN);
    EXPECT_FALSE(outcome.complete(bytes));
}

TEST(WriteAll, WaitingForRoomWritesEverythingAReaderTakes) {
    const NonBlockingPipe pipe;
    ASSERT_GE(pipe.write, 0);
    // Three times the capacity cannot fit at once, so the write completes only by waiting for the
    // reader, which has to be running before it starts.
    const std::string bytes(pipe.capacity() * 3, 'x');
    std::size_t read = 0;
    std::thread reader([&] { read = drain(pipe.read, bytes.size()); });
    const WriteOutcome outcome = writeAll(pipe.write, bytes, WAIT_FOR_ROOM_FOREVER);
    // `read` is set by the other thread without a lock, so it may be looked at only after the
    // join.
    reader.join();
    EXPECT_TRUE(outcome.complete(bytes));
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(read, bytes.size());
}

TEST(WriteAll, ABoundedWaitGivesUpWhenNoRoomComes) {
    const NonBlockingPipe pipe;
    ASSERT_GE(pipe.write, 0);
    const std::string bytes(pipe.capacity() + 1, 'x');
    const WriteOutcome outcome = writeAll(pipe.write, bytes, 20);
    EXPECT_EQ(outcome.written, pipe.capacity());
    EXPECT_EQ(outcome.error, EAGAIN);
}

TEST(WriteWithin, ADescriptorThatWaitsIsNotWaitedOnPastTheLimitAndWaitsAgainAfter) {
    const NonBlockingPipe pipe;
    ASSERT_GE(pipe.write, 0);
    // Without O_NONBLOCK a plain write to the full pipe would block for good. The flags are kept
    // to check that they are the same afterwards.
    const int waiting = ::fcntl(pipe.write, F_GETFL) & ~O_NONBLOCK;
    ::fcntl(pipe.write, F_SETFL, waiting);
    const std::string bytes(pipe.capacity() + 100, 'x');
    const WriteOutcome outcome = writeWithin(pipe.write, bytes, 20);
    EXPECT_EQ(outcome.written, pipe.capacity());
    EXPECT_EQ(outcome.error, EAGAIN);
    EXPECT_EQ(::fcntl(pipe.write, F_GETFL), waiting);
}

TEST(WriteWithin, WritesEverythingAReaderTakesInTime) {
    const NonBlockingPipe pipe;
    ASSERT_GE(pipe.write, 0);
    const std::string bytes(pipe.capacity() * 3, 'x');
    std::size_t read = 0;
    std::thread reader([&] { read = drain(pipe.read, bytes.size()); });
    const WriteOutcome outcome = writeWithin(pipe.write, bytes, 60000);
    reader.join();
    EXPECT_TRUE(outcome.complete(bytes));
    EXPECT_EQ(read, bytes.size());
}

TEST(WriteAll, AReaderGoneStopsWithTheFailure) {
    NonBlockingPipe pipe;
    ASSERT_GE(pipe.write, 0);
    NonBlockingPipe::closeEnd(pipe.read);
    // The default action of SIGPIPE would end the test process before the write could return
    // EPIPE.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ::sigaction(SIGPIPE, &ignore, &before);
    const WriteOutcome outcome = writeAll(pipe.write, "abc", WAIT_FOR_ROOM_FOREVER);
    ::sigaction(SIGPIPE, &before, nullptr);
    EXPECT_EQ(outcome.written, 0U);
    EXPECT_EQ(outcome.error, EPIPE);
}

}  // namespace
}  // namespace vantorel
