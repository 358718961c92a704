#include "lights/lights.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/follow_lights.hpp"
#include "pc/screen_model.hpp"
#include "support/console_fixture.hpp"

namespace vantorel {
namespace {

constexpr const char* LOST = "vantorel: the connection to olad at 'lights:9010' was lost";

// Lights found gone during a strobe run end it at the next wait, as a closed
// window does: the display given back at once, no report and no key wait,
// the one line on standard error, status 1.
TEST(LostLights, EndTheRunAtTheNextWait) {
    testing::TestApp t("1,14,5\r\n");
    Lights lights{std::in_place_type<RecordedLights>};
    std::get<RecordedLights>(lights).loseAtShow(4, LOST);
    t.display.sendBackgroundTo(lights);
    t.memory().type("y\r4");
    t.memory().holdPolls(50);
    t.memory().type(" q");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(t.runToEnd(), EndingKind::LIGHTS_LOST);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(LOST) + "\n");
    EXPECT_EQ(t.status, 1);
    // Black, the light, the first flash and its rest: nothing after.
    EXPECT_EQ(std::get<RecordedLights>(lights).shown(),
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
    EXPECT_EQ(t.runToEnd(), EndingKind::ERROR);
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(error.find(LOST), std::string::npos);  // nothing was sent after the light
}

struct Follower : testing::TestConsole {
    Lights shown{std::in_place_type<RecordedLights>};
    Follower() { display.sendBackgroundTo(shown); }
    const std::vector<std::uint32_t>& colors() const {
        return std::get<RecordedLights>(shown).shown();
    }
};

TEST(FollowLights, ShowsEachFrameThenEndsAsLostWhenItsServerGoes) {
    Follower t;
    FollowedLights source{std::in_place_type<ScriptedFrames>,
                          std::deque<std::uint32_t>{0xAA00AA, 0xFF5555, 0x0000AA}};
    ::testing::internal::CaptureStderr();
    const RunEnding ending = followLightsToEnd(t.display, t.keyboard, source, {});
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
    const RunEnding ending = followLightsToEnd(t.display, t.keyboard, source, {});
    EXPECT_EQ(ending.kind, EndingKind::NORMAL);
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(t.colors(), (std::vector<std::uint32_t>{0, 0xAA00AA, 0xFF5555, 0}));
}

}  // namespace
}  // namespace vantorel
