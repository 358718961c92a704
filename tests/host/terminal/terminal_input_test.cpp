/*
 * Runs a table of terminal reads through keyInputOf and checks what each gives a host that either
 * waits for a key or only polls for one. Each row pairs a read with a KeyWait and a PolledEnd, so
 * the table shows when an ended input is reported as such and when it merely counts as no key.
 */
#include "host/terminal/terminal_input.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace vantorel {
namespace {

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
    // The three END rows differ only in wait and polledEnd: BLOCK gives END_OF_INPUT even with
    // PolledEnd::NO_KEY, while POLL gives whichever of the two polledEnd names.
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
    };
    for (const Case& c : cases) {
        const std::optional<HostInput> input = keyInputOf(c.read, c.wait, c.polledEnd);
        // ASSERT leaves the test on a mismatch, so expected is dereferenced below only when both
        // sides hold a value.
        ASSERT_EQ(input.has_value(), c.expected.has_value()) << c.name;
        if (input) {
            EXPECT_EQ(input->kind, *c.expected) << c.name;
            if (input->kind == Kind::KEY) {
                EXPECT_EQ(input->key, a) << c.name;
            }
        }
    }
}

}  // namespace
}  // namespace vantorel
