/*
 * Checks that isRedirected is true for pipes, regular files and sockets, and false for a character
 * device and an invalid descriptor.
 */
#include "platform/process_facts.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "support/pipe.hpp"

namespace vantorel {
namespace {

TEST(RedirectionTest, APipeIsRedirected) {
    const testing::Pipe pipe;
    EXPECT_TRUE(isRedirected(pipe.readEnd()));
}

TEST(RedirectionTest, ARegularFileIsRedirected) {
    // mkstemp replaces the six X's in this string, so it must be writable. The name is removed at
    // once, but the file lives on until its descriptor is closed.
    std::string pattern = ::testing::TempDir() + "process-facts-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    ASSERT_GE(fd, 0);
    ::unlink(pattern.c_str());
    EXPECT_TRUE(isRedirected(fd));
    ::close(fd);
}

TEST(RedirectionTest, SocketsAreAndCharacterDevicesAreNot) {
    int pair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    EXPECT_TRUE(isRedirected(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    EXPECT_FALSE(isRedirected(null));
    ::close(null);
    EXPECT_FALSE(isRedirected(-1));
}

}  // namespace
}  // namespace vantorel
