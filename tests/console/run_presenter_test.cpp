// The frame each colour of a strobe run is given, on the in-memory host as a
// display whose frame k begins at k refreshes: the first frame to begin at
// or after the colour's time, and a rest the hold keeps back in the first
// frame after the flash's frame has had its hold. A run's first flash is
// due a lead (a refresh and 2 ms) after its start, which is at 0.

#include "console/run_presenter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_names.hpp"
#include "support/console_fixture.hpp"

namespace vantorel {
namespace {

HostDuration refreshOf(int hz) {
    return std::chrono::duration_cast<HostDuration>(std::chrono::duration<double>(1.0 / hz));
}

struct FramesCase {
    std::string name;
    int hz = 60;
    float flashMs = 0;
    float restMs = 0;
    // The flash hold, in refreshes.
    int holdMs = 0;  // 0: one refresh
    float flashColor = 15;
    // Each colour given, in order, and its frame.
    std::vector<ColorNumber> colors;
    std::vector<std::uint64_t> frames;
};

class TargetFrames : public ::testing::TestWithParam<FramesCase> {};

TEST_P(TargetFrames, EachColourGetsTheFirstFrameAtOrAfterItsTime) {
    const FramesCase& c = GetParam();
    testing::TestApp t;
    t.memory().targetFrames({refreshOf(c.hz)});
    t.display.setFlashHold(c.holdMs > 0 ? HostDuration{std::chrono::milliseconds{c.holdMs}}
                                        : refreshOf(c.hz));
    t.app.settings().flashColor = c.flashColor;
    t.app.settings().speedFactor = 1;
    t.display.setScreenMode(ScreenMode::GRAPHICS_40);
    t.memory().holdPolls(static_cast<int>(c.frames.size() / 2));
    t.memory().press(characterKey(' '));
    t.app.runStrobe(c.flashMs, c.restMs);
    const std::vector<RunColor>& given = t.memory().runColors();
    ASSERT_GE(given.size(), c.frames.size());
    std::vector<ColorNumber> colors;
    std::vector<std::uint64_t> frames;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        colors.push_back(given[i].color);
        frames.push_back(given[i].targetMsc[0]);
    }
    EXPECT_EQ(colors, c.colors);
    EXPECT_EQ(frames, c.frames);
}

const std::vector<ColorNumber> TWO_FLASHES = {15, 0, 15, 0};

INSTANTIATE_TEST_SUITE_P(
    RunPresenter, TargetFrames,
    ::testing::Values(
        // A flash shorter than a frame: its rest held to the next frame.
        FramesCase{"ShortFlashAt60", 60, 3, 100, 0, 15, TWO_FLASHES, {2, 3, 8, 9}},
        FramesCase{"ShortFlashAt75", 75, 3, 100, 0, 15, TWO_FLASHES, {2, 3, 9, 10}},
        FramesCase{"ShortFlashAt144", 144, 3, 100, 0, 15, TWO_FLASHES, {2, 3, 17, 18}},
        // A flash of a frame (to the millisecond): the next frame for its rest.
        FramesCase{"FrameLongFlashAt60", 60, 17, 100, 0, 15, TWO_FLASHES, {2, 3, 9, 10}},
        FramesCase{"FrameLongFlashAt75", 75, 13, 100, 0, 15, TWO_FLASHES, {2, 3, 10, 11}},
        FramesCase{"FrameLongFlashAt144", 144, 7, 100, 0, 15, TWO_FLASHES, {2, 3, 17, 18}},
        // A frame and a half: the rest in the frame after the one it falls in,
        // or the frame after the flash's when the flash began late in its own.
        FramesCase{"FlashAcrossAFrameAt60", 60, 25, 100, 0, 15, TWO_FLASHES, {2, 3, 9, 11}},
        FramesCase{"FlashAcrossAFrameAt75", 75, 20, 100, 0, 15, TWO_FLASHES, {2, 3, 11, 12}},
        FramesCase{"FlashAcrossAFrameAt144", 144, 10, 100, 0, 15, TWO_FLASHES, {2, 3, 18, 19}},
        // A hold of 40 ms keeps each rest back two more frames.
        FramesCase{"RestHeldBackAt60", 60, 10, 100, 40, 15, TWO_FLASHES, {2, 5, 8, 11}},
        // The rainbow: a colour of its own each flash, each in its frame.
        FramesCase{"RainbowAt144",
                   144,
                   10,
                   100,
                   0,
                   RAINBOW_CODE,
                   {11, 0, 13, 0, 15, 0},
                   {2, 3, 18, 19, 33, 35}}),
    testing::CaseNames{});

// The stop key between a flash and its rest: the flash keeps its hold from
// its frame, and every colour handed over has been reported before the run
// returns, so none can land on the menu drawn next.
TEST(RunPresenter, ARunStoppedInAHeldFlashEndsAfterItsHoldAndItsLastReport) {
    testing::TestApp t;
    const HostDuration frame = refreshOf(60);
    t.memory().targetFrames({frame});
    t.display.setFlashHold(std::chrono::milliseconds{150});
    t.app.settings().flashColor = 15;
    t.app.settings().speedFactor = 1;
    t.display.setScreenMode(ScreenMode::GRAPHICS_40);
    t.memory().holdPolls(1);
    t.memory().press(characterKey(' '));
    t.app.runStrobe(10, 10);
    ASSERT_EQ(t.memory().runColors().size(), 1U) << "the rest stays held back";
    // The flash in frame 2 (33.3 ms), held 150 ms from there.
    EXPECT_GE(hostNow(t.host), HostTime{frame * 2 + std::chrono::milliseconds{150}});
    EXPECT_FALSE(hostTakeShown(t.host).has_value()) << "its report was taken";
}

// Without a hold every change is shown the moment it comes, frames or not:
// preset 0's flash of no steps is handed over, not lost in its rest's frame.
TEST(RunPresenter, WithoutAHoldNoFrameIsChosen) {
    testing::TestApp t;
    t.memory().targetFrames({refreshOf(60)});
    t.display.setFlashHold(HostDuration::zero());
    t.app.settings().flashColor = 15;
    t.app.settings().speedFactor = 1;
    t.display.setScreenMode(ScreenMode::GRAPHICS_40);
    t.memory().holdPolls(2);
    t.memory().press(characterKey(' '));
    t.app.runStrobe(0, 9);
    const std::vector<RunColor>& given = t.memory().runColors();
    ASSERT_EQ(given.size(), 4U);
    for (const RunColor& color : given) {
        EXPECT_FALSE(color.framesChosen);
    }
    EXPECT_EQ(given[0].color, 15);
    EXPECT_EQ(given[1].color, 0);
}

}  // namespace
}  // namespace vantorel
