#include "host/terminal/terminal_input.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>

#include "support/pipe.hpp"

namespace vantorel {
namespace {

// A wait that must not end early, and one long enough that only a wait
// that missed what ended it lasts so long, even on a loaded machine.
constexpr int SHORT_MS = 30;
constexpr int LONG_MS = 60'000;

// The default key lets kinds that carry none, such as COLOR_REPLY, be built from the kind alone.
TerminalRead eventRead(TerminalEvent::Kind kind, KeyPress key = {}) {
    TerminalEvent event;
    event.kind = kind;
    event.key = key;
    return {TerminalRead::Kind::EVENT, event};
}

// What a host asked for a key gets from one read of its terminal; nullopt
// is "read again".
TEST(TerminalInputTest, ReadsGiveKeysNothingOrTheEnd) {
    using Kind = HostInput::Kind;
    const KeyPress a = characterKey('a');
    struct Case {
        const char* name;
        TerminalRead read;
        KeyWait wait;
        PolledEnd polledEnd;
        std::optional<Kind> expected;
    };
    const Case cases[] = {
        {"key", eventRead(TerminalEvent::Kind::KEY, a), KeyWait::POLL, PolledEnd::END_OF_INPUT,
         Kind::KEY},
        {"reply", eventRead(TerminalEvent::Kind::COLOR_REPLY), KeyWait::BLOCK,
         PolledEnd::END_OF_INPUT, std::nullopt},
        {"unmappable", eventRead(TerminalEvent::Kind::UNMAPPABLE), KeyWait::BLOCK,
         PolledEnd::END_OF_INPUT, std::nullopt},
        {"resize",
         {TerminalRead::Kind::INTERRUPTED, {}},
         KeyWait::BLOCK,
         PolledEnd::NO_KEY,
         std::nullopt},
        {"time out",
         {TerminalRead::Kind::NOTHING, {}},
         KeyWait::POLL,
         PolledEnd::NO_KEY,
         Kind::NONE},
        {"end, waiting",
         {TerminalRead::Kind::END, {}},
         KeyWait::BLOCK,
         PolledEnd::NO_KEY,
         Kind::END_OF_INPUT},
        {"end, polling the terminal",
         {TerminalRead::Kind::END, {}},
         KeyWait::POLL,
         PolledEnd::END_OF_INPUT,
         Kind::END_OF_INPUT},
        {"end, polling standard input",
         {TerminalRead::Kind::END, {}},
         KeyWait::POLL,
         PolledEnd::NO_KEY,
         Kind::NONE},
        // A follower watching /dev/null for keys goes on following.
        {"end, watching standard input",
         {TerminalRead::Kind::END, {}},
         KeyWait::watching(-1),
         PolledEnd::NO_KEY,
         Kind::NONE},
        {"end, watching the terminal",
         {TerminalRead::Kind::END, {}},
         KeyWait::watching(-1),
         PolledEnd::END_OF_INPUT,
         Kind::END_OF_INPUT},
    };
    for (const Case& c : cases) {
        const std::optional<HostInput> input = keyInputOf(c.read, c.wait, c.polledEnd);
        ASSERT_EQ(input.has_value(), c.expected.has_value()) << c.name;
        if (input) {
            EXPECT_EQ(input->kind, *c.expected) << c.name;
            if (input->kind == Kind::KEY) {
                EXPECT_EQ(input->key, a) << c.name;
            }
        }
    }
}

// A watch on the terminal and a descriptor outside it: a key when one is
// typed, NOTHING as soon as the other can be read, and, once the input has
// ended, still a wait for the other rather than an END at once for ever.
struct WatchedInput : ::testing::Test {
    testing::Pipe keys;
    testing::Pipe frames;
    TerminalInput input{keys.readEnd()};
    const std::array<int, 2> watched{frames.readEnd(), -1};

    // Milliseconds the next read took, with what it gave.
    long long timed(int timeoutMs, TerminalRead& read) {
        const auto start = std::chrono::steady_clock::now();
        read = input.next(timeoutMs, watched);
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
            .count();
    }
};

TEST_F(WatchedInput, AKeyIsTheEvent) {
    keys.write("q");
    TerminalRead read;
    timed(LONG_MS, read);
    ASSERT_EQ(read.kind, TerminalRead::Kind::EVENT);
    EXPECT_EQ(read.event.key, characterKey('q'));
}

TEST_F(WatchedInput, TheOtherDescriptorEndsTheWaitAtOnce) {
    frames.write("f");
    TerminalRead read;
    EXPECT_LT(timed(LONG_MS, read), LONG_MS / 2);
    EXPECT_EQ(read.kind, TerminalRead::Kind::NOTHING);
}

TEST_F(WatchedInput, NothingComingWaitsTheWholeTime) {
    TerminalRead read;
    EXPECT_GE(timed(SHORT_MS, read), SHORT_MS);
    EXPECT_EQ(read.kind, TerminalRead::Kind::NOTHING);
}

TEST_F(WatchedInput, AtTheEndOfTheInputTheOtherIsStillWaitedFor) {
    keys.closeWriteEnd();
    TerminalRead read;
    input.next(0, watched);  // finds the end
    ASSERT_TRUE(input.ended());
    EXPECT_GE(timed(SHORT_MS, read), SHORT_MS);
    EXPECT_EQ(read.kind, TerminalRead::Kind::END);
    frames.write("f");
    EXPECT_LT(timed(LONG_MS, read), LONG_MS / 2);
    EXPECT_EQ(read.kind, TerminalRead::Kind::END);
}

}  // namespace
}  // namespace vantorel
