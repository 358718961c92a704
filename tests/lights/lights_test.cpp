#include "lights/lights.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/follow_lights.hpp"
#include "app/strobe_run.hpp"
#include "pc/screen_model.hpp"
#include "support/console_fixture.hpp"

namespace vantorel {
namespace {

constexpr const char* LOST = "vantorel: the connection to olad at 'lights:9010' was lost";

// Lights found gone during a strobe run end it at the next wait, as a closed
// window does: the display given back at once, no report and no key wait,
// the one line on standard error, status 1.
TEST(LostLights, EndTheProgramAtTheNextWait) {
    testing::TestApp t("1,14,5\r\n");
    Lights lights{std::in_place_type<RecordedLights>};
    std::get<RecordedLights>(lights).loseAtShow(4, LOST);
    t.display.sendBackgroundTo(lights);
    t.memory().type("y\r4");
    t.memory().holdPolls(50);
    t.memory().type(" q");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(t.strobeToEnd(), EndingKind::LIGHTS_LOST);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(LOST) + "\n");
    EXPECT_EQ(t.status, 1);
    // Black, the light, the first flash and its rest: nothing after.
    EXPECT_EQ(std::get<RecordedLights>(lights).sent(),
              (std::vector<std::uint32_t>{CGA_RGB[0], CGA_RGB[5], CGA_RGB[14], CGA_RGB[0]}));
    EXPECT_EQ(t.phases().size(), 1U);  // the flash's wait; the rest's ended the run
    EXPECT_EQ(t.memory().keysLeft(), 2U);
    EXPECT_EQ(t.memory().transcript().find("Hit any key"), std::string::npos);
    EXPECT_TRUE(t.memory().finished());
}

// Lights that go while an error's report waits for its key end the wait.
TEST(LostLights, EndTheFinalKeyWaitOfAnError) {
    testing::TestApp t("1,14,5\r\n");
    Lights lights{std::in_place_type<RecordedLights>};
    std::get<RecordedLights>(lights).loseAtShow(3, LOST);
    t.display.sendBackgroundTo(lights);
    t.memory().type("y\rm12");  // the input ends inside an answer
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(t.strobeToEnd(), EndingKind::ERROR);
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(error.find(LOST), std::string::npos);  // nothing was sent after the light
}

// Every time the lights are given is the host's. On the memory host, whose
// clock runs preset 9's two-second cycles at once, each colour reaches the
// lights at its phase's time, and a frame wanted again after a second
// without one goes out a second into each long rest, where the display's
// wait wakes for it.
TEST(LightsTime, TheHostsClockDrivesTheLights) {
    using std::chrono::milliseconds;
    testing::TestApp t;
    Lights lights{std::in_place_type<RecordedLights>};
    RecordedLights& recorded = std::get<RecordedLights>(lights);
    recorded.refreshAfter(milliseconds{1000});
    t.display.sendBackgroundTo(lights);
    t.memory().type("y\r");
    t.app.startUp();
    t.app.showMainMenu();
    const std::size_t before = recorded.sent().size();
    t.memory().holdPolls(2);
    t.memory().press(characterKey(' '));
    const SpeedPreset& preset = SPEED_PRESETS.at(9);
    t.app.runStrobe(preset.flashCount, preset.restCount);

    const std::vector<std::uint32_t> colors(recorded.sent().begin() + before,
                                            recorded.sent().end());
    const std::vector<HostTime> times(recorded.times().begin() + before, recorded.times().end());
    // Two cycles: a flash, its rest, the rest again a second later.
    ASSERT_GE(colors.size(), 6U);
    const std::vector<std::uint32_t> expected = {CGA_RGB[15], CGA_RGB[0], CGA_RGB[0],
                                                 CGA_RGB[15], CGA_RGB[0], CGA_RGB[0]};
    EXPECT_EQ(std::vector<std::uint32_t>(colors.begin(), colors.begin() + 6), expected);
    const std::vector<milliseconds> offsets = {milliseconds{0},    milliseconds{180},
                                               milliseconds{1180}, milliseconds{1980},
                                               milliseconds{2160}, milliseconds{3160}};
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_EQ(times[i] - times[0], HostDuration{offsets[i]}) << "colour " << i;
    }
}

struct Follower : testing::TestConsole {
    Lights lights{std::in_place_type<RecordedLights>};
    Follower() { display.sendBackgroundTo(lights); }
    const std::vector<std::uint32_t>& colors() const {
        return std::get<RecordedLights>(lights).sent();
    }
};

TEST(FollowLights, ShowsEachFrameThenEndsAsLostWhenItsServerGoes) {
    Follower t;
    FollowedLights source{std::in_place_type<ScriptedFrames>,
                          std::deque<std::uint32_t>{0xAA00AA, 0xFF5555, 0x0000AA}};
    ::testing::internal::CaptureStderr();
    const Ending ending = followLightsToEnd(t.display, t.keyboard, source, {});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vantorel: the frames ended\n");
    EXPECT_EQ(ending.kind, EndingKind::LIGHTS_LOST);
    EXPECT_EQ(ending.status, 1);
    // The black of the screen given back comes last.
    EXPECT_EQ(t.colors(), (std::vector<std::uint32_t>{0, 0xAA00AA, 0xFF5555, 0x0000AA, 0}));
    EXPECT_TRUE(t.memory().finished());
}

TEST(FollowLights, EndsNormallyAtAKey) {
    Follower t;
    t.memory().holdPolls(1);
    t.memory().type("q");
    FollowedLights source{std::in_place_type<ScriptedFrames>,
                          std::deque<std::uint32_t>{0xAA00AA, 0xFF5555, 0x0000AA}};
    const Ending ending = followLightsToEnd(t.display, t.keyboard, source, {});
    EXPECT_EQ(ending.kind, EndingKind::NORMAL);
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(t.colors(), (std::vector<std::uint32_t>{0, 0xAA00AA, 0xFF5555, 0}));
}

}  // namespace
}  // namespace vantorel
