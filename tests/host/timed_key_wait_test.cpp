#include <gtest/gtest.h>

#include <chrono>

#include "host/host.hpp"
#include "support/pipe.hpp"

namespace vantorel {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(KeyWait, TimeoutForPollNeverEndsBeforeTheMoment) {
    const HostTime now = HostClock::now();
    struct Case {
        KeyWait wait;
        int timeoutMs;
        bool over;
    };
    const Case cases[] = {
        {KeyWait::POLL, 0, false},
        {KeyWait::BLOCK, -1, false},
        {KeyWait::upTo(now - milliseconds{5}), 0, true},
        {KeyWait::upTo(now), 0, true},
        // A part of a millisecond left is a whole one, or the read would end
        // early and come round again at once.
        {KeyWait::upTo(now + microseconds{200}), 1, false},
        {KeyWait::upTo(now + microseconds{1200}), 2, false},
        {KeyWait::upTo(now + milliseconds{40}), 40, false},
        {KeyWait::watching(3, now + milliseconds{40}), 40, false},
        {KeyWait::watching(3, now), 0, true},
        // A watch that no moment ends waits for its descriptors alone.
        {KeyWait::watching(3), -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.wait.timeoutMs(now), c.timeoutMs);
        EXPECT_EQ(c.wait.isOver(now), c.over);
    }
}

// A timed read of redirected keys: the key at once when it is there, no key
// once the moment has come, and the end of the input as a read that waits
// reports it. The moment is on the host's clock, here the real one.
struct TimedRead : ::testing::Test {
    TimedRead() { std::get<MemoryHost>(host).keepRealTime(); }
    testing::Pipe pipe;
    Host host{std::in_place_type<MemoryHost>, KeySource{StdinKeys{pipe.readEnd()}}};
};

TEST_F(TimedRead, TakesAKeyThatIsThere) {
    pipe.write("k");
    const HostInput input = hostReadKey(host, KeyWait::upTo(hostNow(host) + milliseconds{60'000}));
    ASSERT_EQ(input.kind, HostInput::Kind::KEY);
    EXPECT_EQ(input.key, characterKey('k'));
}

TEST_F(TimedRead, FindsNoKeyAtItsMomentAndNotBefore) {
    const HostTime moment = hostNow(host) + milliseconds{30};
    EXPECT_EQ(hostReadKey(host, KeyWait::upTo(moment)).kind, HostInput::Kind::NONE);
    EXPECT_GE(hostNow(host), moment);
}

TEST_F(TimedRead, ReportsTheEndOfTheInput) {
    pipe.closeWriteEnd();
    EXPECT_EQ(hostReadKey(host, KeyWait::upTo(hostNow(host) + milliseconds{60'000})).kind,
              HostInput::Kind::END_OF_INPUT);
}

// A follower's watch over redirected keys: the key when it comes, no key as
// soon as the frames' descriptor can be read or at the moment (and not
// before), and the end of the keys as their poll finds it.
struct RedirectedWatch : ::testing::Test {
    testing::Pipe keys;
    testing::Pipe frames;
    Host host{std::in_place_type<NoScreenHost>, false, KeySource{StdinKeys{keys.readEnd()}}};

    HostInput watch(milliseconds within) {
        return hostReadKey(host, KeyWait::watching(frames.readEnd(), HostClock::now() + within));
    }
};

TEST_F(RedirectedWatch, TakesTheKey) {
    keys.write("k");
    const HostInput input = watch(milliseconds{60'000});
    ASSERT_EQ(input.kind, HostInput::Kind::KEY);
    EXPECT_EQ(input.key, characterKey('k'));
}

TEST_F(RedirectedWatch, EndsWithNoKeyWhenAFrameCanBeRead) {
    frames.write("f");
    const HostTime start = HostClock::now();
    EXPECT_EQ(watch(milliseconds{60'000}).kind, HostInput::Kind::NONE);
    EXPECT_LT(HostClock::now() - start, milliseconds{30'000});
}

TEST_F(RedirectedWatch, EndsAtItsMomentAndNotBefore) {
    const HostTime moment = HostClock::now() + milliseconds{30};
    EXPECT_EQ(hostReadKey(host, KeyWait::watching(frames.readEnd(), moment)).kind,
              HostInput::Kind::NONE);
    EXPECT_GE(HostClock::now(), moment);
}

TEST_F(RedirectedWatch, ReportsTheEndOfTheKeys) {
    keys.closeWriteEnd();
    EXPECT_EQ(watch(milliseconds{60'000}).kind, HostInput::Kind::END_OF_INPUT);
}

}  // namespace
}  // namespace vantorel
