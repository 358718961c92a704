#include "lights/frame_silence.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel {
namespace {

// One line when the frames stop for 2.5 s, one when they come back; none
// before the first frame, none for a shorter gap, none repeated.
TEST(FrameSilence, IsToldOnceWhenItBeginsAndOnceWhenItEnds) {
    struct Step {
        int ms;
        bool frame;
        std::string line;  // empty: none
        int dueMs;         // when a silence is next checked for after the step; -1: never
    };
    const std::string silent =
        "vantorel: no DMX frame for 2.5 s; the last colour stays on the screen";
    const std::string back = "vantorel: DMX frames are coming again";
    // The follower sleeps until the moment a silence is due: the line must
    // come then, and at no moment before.
    const std::vector<Step> steps = {
        {0, false, "", -1},        {5000, false, "", -1},      {5000, true, "", 7500},
        {7000, false, "", 7500},   {7499, false, "", 7500},    {7500, true, "", 10000},
        {9999, false, "", 10000},  {10000, false, silent, -1}, {12000, false, "", -1},
        {20000, false, "", -1},    {20001, true, back, 22501}, {20002, true, "", 22502},
        {22000, false, "", 22502}, {22502, false, silent, -1},
    };
    FrameSilence silence;
    const HostTime start{};
    for (const Step& step : steps) {
        const HostTime now = start + std::chrono::milliseconds{step.ms};
        const std::optional<std::string> line =
            step.frame ? silence.frameAt(now) : silence.checkAt(now);
        EXPECT_EQ(line.value_or(""), step.line) << step.ms << " ms";
        const HostTime due =
            step.dueMs < 0 ? HostTime::max() : start + std::chrono::milliseconds{step.dueMs};
        EXPECT_EQ(silence.checkDue(), due) << step.ms << " ms";
    }
}

}  // namespace
}  // namespace vantorel
