/*
 * Opens a close-on-exec pipe, writes test bytes into it and closes both ends at the latest in the
 * destructor.
 */
#include "support/pipe.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>

namespace vantorel::testing {

Pipe::Pipe() {
    std::array<int, 2> fds{-1, -1};
    EXPECT_EQ(::pipe2(fds.data(), O_CLOEXEC), 0);
    read_ = fds[0];
    write_ = fds[1];
}

Pipe::~Pipe() {
    closeWriteEnd();
    if (read_ >= 0) {
        ::close(read_);
    }
}

void Pipe::write(std::string_view bytes) const {
    ASSERT_EQ(::write(write_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void Pipe::closeWriteEnd() {
    if (write_ >= 0) {
        ::close(write_);
        // Keeps the destructor from closing the number again, when it may belong to another file.
        write_ = -1;
    }
}

}  // namespace vantorel::testing
