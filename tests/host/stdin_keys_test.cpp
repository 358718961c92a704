/*
 * Checks that StdinKeys turns the bytes of a descriptor into character keys, on a pipe and on a
 * regular file. The tests tell apart the states a read can meet: bytes to deliver, nothing yet
 * while the writer is open, and the end. Bytes already written come out before the end is
 * reported, and the end, once reported, is reported again.
 */
#include "host/stdin_keys.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/pipe.hpp"

namespace vantorel {
namespace {

// Reads keys until the first non-key; returns their codes as text.
std::string drain(StdinKeys& keys, KeyWait wait, HostInput::Kind& stoppedOn) {
    std::string codes;
    for (;;) {
        const HostInput input = keys.read(wait, 0);
        if (input.kind != HostInput::Kind::KEY) {
            // Tells the caller whether the input only paused (NONE) or is over (END_OF_INPUT).
            stoppedOn = input.kind;
            return codes;
        }
        // Not ASSERT_EQ, which needs a function returning void.
        EXPECT_EQ(input.key.kind, KeyPress::Kind::CHARACTER);
        codes += static_cast<char>(input.key.code);
    }
}

struct PipeTest : ::testing::Test {
    testing::Pipe pipe;
};

TEST_F(PipeTest, BytesArriveInOrderAsCharacterKeys) {
    StdinKeys keys(pipe.readEnd());
    // The length is given because the zero byte would otherwise end the string. CR and LF must
    // both arrive, untranslated.
    pipe.write(std::string("a\r\n\x00\xff", 5));
    HostInput::Kind stoppedOn{};
    EXPECT_EQ(drain(keys, KeyWait::POLL, stoppedOn), std::string("a\r\n\x00\xff", 5));
    EXPECT_EQ(stoppedOn, HostInput::Kind::NONE);
}

TEST_F(PipeTest, PollOnAnEmptyPipeReturnsAtOnce) {
    // The writer is still there: a read that waited would never return.
    StdinKeys keys(pipe.readEnd());
    EXPECT_EQ(keys.read(KeyWait::POLL).kind, HostInput::Kind::NONE);
    // The writer is open and silent, so only the limit of 5 can end this blocking read.
    EXPECT_EQ(keys.read(KeyWait::BLOCK, 5).kind, HostInput::Kind::NONE);
    pipe.write("x");
    const HostInput input = keys.read(KeyWait::BLOCK, 5000);
    ASSERT_EQ(input.kind, HostInput::Kind::KEY);
    EXPECT_EQ(input.key, characterKey('x'));
}

TEST_F(PipeTest, PollLeavesTheDescriptorBlocking) {
    StdinKeys keys(pipe.readEnd());
    keys.read(KeyWait::POLL);
    // The flag belongs to the open file description, so leaving it set would also change reads by
    // other processes sharing it.
    EXPECT_EQ(::fcntl(pipe.readEnd(), F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(PipeTest, TheClosedWriterIsTheEndAndItStays) {
    StdinKeys keys(pipe.readEnd());
    pipe.write("q");
    pipe.closeWriteEnd();
    EXPECT_EQ(keys.read(KeyWait::POLL).key, characterKey('q'));
    EXPECT_EQ(keys.read(KeyWait::POLL).kind, HostInput::Kind::END_OF_INPUT);
    EXPECT_EQ(keys.read(KeyWait::BLOCK).kind, HostInput::Kind::END_OF_INPUT);
    EXPECT_EQ(keys.read(KeyWait::POLL).kind, HostInput::Kind::END_OF_INPUT);
}

TEST_F(PipeTest, DiscardDropsOnlyWhatIsAlreadyThere) {
    StdinKeys keys(pipe.readEnd());
    pipe.write("abc");
    EXPECT_EQ(keys.read(KeyWait::POLL).key, characterKey('a'));  // b, c now buffered
    pipe.write("def");                                           // and these in the pipe
    keys.discardReady();
    EXPECT_EQ(keys.read(KeyWait::POLL).kind, HostInput::Kind::NONE);
    pipe.write("g");
    EXPECT_EQ(keys.read(KeyWait::POLL).key, characterKey('g'));
}

class TempFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkstemp writes the final name over the X's, hence a modifiable string.
        std::string pattern = ::testing::TempDir() + "stdin-keys-XXXXXX";
        fd_ = ::mkstemp(pattern.data());
        ASSERT_GE(fd_, 0);
        ::unlink(pattern.c_str());
    }
    void TearDown() override { ::close(fd_); }
    void fill(const std::string& bytes) {
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // Writing left the offset at the end, where a reader would find no bytes.
        ASSERT_EQ(::lseek(fd_, 0, SEEK_SET), 0);
    }
    int fd_ = -1;
};

TEST_F(TempFileTest, ARegularFileIsAlwaysReadyAndEnds) {
    std::string bytes;
    for (int i = 0; i < 10000; ++i) {  // more than one buffer's worth
        bytes += static_cast<char>('a' + i % 26);
    }
    fill(bytes);
    StdinKeys keys(fd_);
    HostInput::Kind stoppedOn{};
    // A NONE partway would stop drain early and leave the text short.
    EXPECT_EQ(drain(keys, KeyWait::POLL, stoppedOn), bytes);
    EXPECT_EQ(stoppedOn, HostInput::Kind::END_OF_INPUT);
    EXPECT_EQ(keys.read(KeyWait::BLOCK).kind, HostInput::Kind::END_OF_INPUT);
}

TEST_F(TempFileTest, AnEmptyFileIsAtItsEnd) {
    StdinKeys keys(fd_);
    EXPECT_EQ(keys.read(KeyWait::POLL).kind, HostInput::Kind::END_OF_INPUT);
}

}  // namespace
}  // namespace vantorel
