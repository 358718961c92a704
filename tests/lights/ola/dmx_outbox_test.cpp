#include "lights/ola/dmx_outbox.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel {
namespace {

using namespace std::chrono_literals;

const OutboxTime T0{};

std::vector<std::pair<unsigned, DmxFrameBytes>> drain(DmxOutbox& outbox, OutboxTime now) {
    std::vector<std::pair<unsigned, DmxFrameBytes>> written;
    while (const auto* next = outbox.next()) {
        written.push_back(*next);
        outbox.taken(now);
    }
    return written;
}

// Only the newest frame of each universe waits; universes keep the order in
// which they first waited.
TEST(DmxOutbox, KeepsTheNewestFrameOfEachUniverse) {
    struct Put {
        unsigned universe;
        DmxFrameBytes frame;
    };
    struct Case {
        std::string name;
        std::vector<Put> puts;
        std::vector<std::pair<unsigned, DmxFrameBytes>> written;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"one", {{1, {255, 0}}}, {{1, {255, 0}}}},
        {"replaced", {{1, {255}}, {1, {0}}, {1, {85}}}, {{1, {85}}}},
        {"two universes", {{1, {255}}, {2, {170}}, {1, {0}}}, {{1, {0}}, {2, {170}}}},
        {"three", {{3, {1}}, {1, {2}}, {2, {3}}, {3, {4}}}, {{3, {4}}, {1, {2}}, {2, {3}}}},
    };
    for (const Case& c : cases) {
        DmxOutbox outbox(T0);
        for (const Put& put : c.puts) {
            outbox.put(put.universe, put.frame, T0);
        }
        EXPECT_EQ(drain(outbox, T0), c.written) << c.name;
        EXPECT_TRUE(outbox.empty()) << c.name;
    }
}

// A frame put while others are being taken replaces its universe's, wherever
// that waits, or joins the end.
TEST(DmxOutbox, KeepsItsPlacesWhileFramesAreTaken) {
    DmxOutbox outbox(T0);
    for (unsigned universe = 1; universe <= 4; ++universe) {
        outbox.put(universe, {static_cast<std::uint8_t>(universe)}, T0);
    }
    outbox.taken(T0);  // universe 1
    outbox.put(3, {30}, T0);
    outbox.put(1, {10}, T0);
    outbox.taken(T0);  // universe 2
    outbox.put(4, {40}, T0);
    outbox.put(2, {20}, T0);
    EXPECT_EQ(outbox.waiting(), 4U);
    EXPECT_EQ(drain(outbox, T0), (std::vector<std::pair<unsigned, DmxFrameBytes>>{
                                     {3, {30}}, {4, {40}}, {1, {10}}, {2, {20}}}));
}

// What the connection has not taken, or a question not answered, for more
// than two seconds counts as olad gone; the time counts from the moment
// something began to wait, not from the last frame a quiet menu sent.
TEST(DmxOutbox, SilenceCountsAsLost) {
    struct Case {
        std::string name;
        OutboxTime putAt;
        OutboxTime takenAt;  // T0 - 1s for never
        OutboxTime askedAt;  // T0 - 1s for never
        bool answered;
        OutboxTime now;
        bool silent;
    };
    const OutboxTime never = T0 - 1s;
    const std::vector<Case> cases = {
        {"taken at once", T0, T0, never, false, T0 + 10s, false},
        {"waiting 2 s", T0, never, never, false, T0 + 2s, false},
        {"waiting 2.1 s", T0, never, never, false, T0 + 2100ms, true},
        {"after a quiet minute", T0 + 60s, never, never, false, T0 + 61s, false},
        {"question answered", T0, T0, T0, true, T0 + 10s, false},
        {"question waiting 2 s", T0, T0, T0, false, T0 + 2s, false},
        {"question unanswered", T0, T0, T0, false, T0 + 2100ms, true},
    };
    for (const Case& c : cases) {
        DmxOutbox outbox(T0);
        outbox.put(1, {255}, c.putAt);
        if (c.takenAt != never) {
            outbox.taken(c.takenAt);
        }
        if (c.askedAt != never) {
            outbox.asked(c.askedAt);
            if (c.answered) {
                outbox.answered();
            }
        }
        EXPECT_EQ(outbox.silent(c.now), c.silent) << c.name;
        // A wait for olad ends when the silence would begin.
        if (const std::optional<OutboxTime> from = outbox.silentFrom()) {
            EXPECT_FALSE(outbox.silent(*from - 1ms)) << c.name;
            EXPECT_TRUE(outbox.silent(*from)) << c.name;
        } else {
            EXPECT_FALSE(outbox.silent(c.now + 1h)) << c.name;
        }
    }
}

TEST(DmxOutbox, AsksOneQuestionAtATimeEveryQuarterSecond) {
    DmxOutbox outbox(T0);
    EXPECT_TRUE(outbox.askDue(T0));
    outbox.asked(T0);
    EXPECT_TRUE(outbox.awaitingAnswer());
    EXPECT_FALSE(outbox.askDue(T0 + 1s));  // the first is not answered yet
    outbox.answered();
    EXPECT_FALSE(outbox.awaitingAnswer());
    EXPECT_FALSE(outbox.askDue(T0 + 249ms));
    EXPECT_TRUE(outbox.askDue(T0 + 250ms));
    outbox.answered();  // an answer to no question changes nothing
    outbox.asked(T0 + 250ms);
    EXPECT_TRUE(outbox.awaitingAnswer());
}

// Each universe is due again a second after its own last frame; nothing is
// due before a first frame.
TEST(DmxRefresh, CountsEachUniverseFromItsLastFrame) {
    DmxRefresh refresh;
    EXPECT_EQ(refresh.next(), std::nullopt);
    EXPECT_TRUE(refresh.due(T0 + 5s).empty());
    refresh.sent(3, T0);
    refresh.sent(1, T0 + 400ms);
    struct Check {
        OutboxTime at;
        std::vector<unsigned> due;
    };
    const std::vector<Check> checks = {
        {T0 + 999ms, {}}, {T0 + 1000ms, {3}}, {T0 + 1400ms, {3, 1}}, {T0 + 3s, {3, 1}}};
    for (const Check& c : checks) {
        EXPECT_EQ(refresh.due(c.at), c.due) << (c.at - T0).count();
    }
    EXPECT_EQ(refresh.next(), T0 + 1000ms);
    refresh.sent(3, T0 + 1000ms);  // a strobe's next frame counts as much as a refresh
    EXPECT_EQ(refresh.next(), T0 + 1400ms);
    EXPECT_EQ(refresh.due(T0 + 1500ms), (std::vector<unsigned>{1}));
}

}  // namespace
}  // namespace vantorel
