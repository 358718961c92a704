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
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.wait.timeoutMs(now), c.timeoutMs);
        EXPECT_EQ(c.wait.isOver(now), c.over);
    }
}

// A timed read of redirected keys: the key at once when it is there, no key
// once the moment has come, and the end of the input as a read that waits
// reports it.
struct TimedRead : ::testing::Test {
    testing::Pipe pipe;
    Host host{std::in_place_type<MemoryHost>, KeySource{StdinKeys{pipe.readEnd()}}};
};

TEST_F(TimedRead, TakesAKeyThatIsThere) {
    pipe.write("k");
    const HostInput input =
        hostReadKey(host, KeyWait::upTo(HostClock::now() + milliseconds{60'000}));
    ASSERT_EQ(input.kind, HostInput::Kind::KEY);
    EXPECT_EQ(input.key, characterKey('k'));
}

TEST_F(TimedRead, FindsNoKeyAtItsMomentAndNotBefore) {
    const HostTime moment = HostClock::now() + milliseconds{30};
    EXPECT_EQ(hostReadKey(host, KeyWait::upTo(moment)).kind, HostInput::Kind::NONE);
    EXPECT_GE(HostClock::now(), moment);
}

TEST_F(TimedRead, ReportsTheEndOfTheInput) {
    pipe.closeWriteEnd();
    EXPECT_EQ(hostReadKey(host, KeyWait::upTo(HostClock::now() + milliseconds{60'000})).kind,
              HostInput::Kind::END_OF_INPUT);
}

}  // namespace
}  // namespace vantorel
