#include "host/window/wayland/commit_timing.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace vantorel {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr HostDuration REFRESH = std::chrono::duration_cast<HostDuration>(microseconds{16667});

HostTime at(microseconds us) {
    return HostTime{std::chrono::duration_cast<HostDuration>(us)};
}
// Frame 1000 began at 10 s; frame m a refresh per frame from there.
FrameMark frame(std::uint64_t msc) {
    return {msc, at(microseconds{10'000'000}) + REFRESH * (static_cast<std::int64_t>(msc) - 1000)};
}

TEST(CommitTiming, FramesArePredictedFromTheLastOneReported) {
    CommitTiming timing;
    EXPECT_FALSE(timing.lastFrame());
    timing.frameShown(frame(1000), REFRESH);
    EXPECT_EQ(timing.frameStart(1003), frame(1003).at);
    // A later frame moves the prediction; one with no counter, or not
    // after the last, does not.
    const FrameMark early{1004, frame(1004).at - milliseconds{1}};
    timing.frameShown(early, REFRESH);
    timing.frameShown({0, frame(1010).at}, REFRESH);
    timing.frameShown(frame(1002), REFRESH);
    EXPECT_EQ(timing.lastFrame(), early);
    EXPECT_EQ(timing.frameStart(1006), early.at + 2 * REFRESH);
}

TEST(CommitTiming, CommitsInTheMiddleBetweenTheCompositorsTwoDraws) {
    struct Case {
        const char* name;
        HostDuration lead;  // how long before a frame the compositor draws it
    };
    for (const Case c : {Case{"weston", milliseconds{7}}, Case{"sway", REFRESH - microseconds{300}},
                         Case{"at the frame's start", HostDuration::zero()}}) {
        CommitTiming timing;
        timing.frameShown(frame(1000), REFRESH);
        // Before any draw is seen: at the start of the frame before.
        EXPECT_EQ(timing.commitAt(1010), frame(1009).at) << c.name;
        for (std::uint64_t m = 1001; m <= 1005; ++m) {
            timing.frameShown(frame(m), REFRESH);
            timing.drawSeen(frame(m).at - c.lead, frame(m));
        }
        EXPECT_EQ(timing.drawLead(), c.lead) << c.name;
        const HostTime commit = timing.commitAt(1010);
        // After the compositor drew frame 1009, before it draws frame 1010.
        EXPECT_GT(commit, frame(1009).at - c.lead) << c.name;
        EXPECT_LT(commit, frame(1010).at - c.lead) << c.name;
        EXPECT_EQ(commit, frame(1009).at - c.lead + REFRESH / 2) << c.name;
    }
}

TEST(CommitTiming, AFewOddDrawsMoveNothing) {
    CommitTiming timing;
    timing.frameShown(frame(1000), REFRESH);
    const HostDuration lead = milliseconds{7};
    for (std::uint64_t m = 1001; m <= 1006; ++m) {
        timing.drawSeen(frame(m).at - lead, frame(m));
    }
    // A frame the display missed (shown a frame after its draw), a callback
    // read late, and reports that say nothing (after the frame, far before).
    timing.drawSeen(frame(1007).at - lead - REFRESH, frame(1007));
    timing.drawSeen(frame(1008).at - milliseconds{1}, frame(1008));
    timing.drawSeen(frame(1009).at + milliseconds{1}, frame(1009));
    timing.drawSeen(frame(1010).at - 3 * REFRESH, frame(1010));
    EXPECT_EQ(timing.drawLead(), lead);
}

TEST(CommitTiming, WithoutAFrameCounterThereIsNoTime) {
    CommitTiming timing;
    timing.frameShown({0, frame(1000).at}, REFRESH);
    EXPECT_FALSE(timing.lastFrame());
    EXPECT_EQ(timing.commitAt(1001), HostTime{});
}

}  // namespace
}  // namespace vantorel
