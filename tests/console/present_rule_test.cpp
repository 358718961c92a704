// When the screen catches up with the model: at the program's waits, and
// while it keeps drawing, once a refresh. The memory host here shows
// changes as a display with a 60 Hz refresh would.

#include <gtest/gtest.h>

#include <string>

#include "console/display.hpp"
#include "console/keyboard.hpp"
#include "console/step_clock.hpp"
#include "host/host.hpp"
#include "pc/font.hpp"

namespace vantorel {
namespace {

struct DisplayLikeConsole {
    Host host{std::in_place_type<MemoryHost>};
    DisplayService display{host};
    KeyboardService keyboard{display, host};
    StepClock clock{display, host};

    DisplayLikeConsole() {
        memory().refreshEvery(REFRESH_60_HZ);
        display.setScreenMode(ScreenMode::GRAPHICS_40);
        EXPECT_TRUE(keyboard.pollKey().empty());
    }
    MemoryHost& memory() { return std::get<MemoryHost>(host); }
    void printBlocks(int count) {
        for (int block = 0; block < count; ++block) {
            display.printText(std::string(1, static_cast<char>(BLOCK_CHAR)), false);
        }
    }
};

TEST(PresentRule, AScreenOfPrintedBlocksReachesTheHostOnceAtTheNextKeyRead) {
    DisplayLikeConsole console;
    const int before = console.memory().presents();
    console.printBlocks(234);
    EXPECT_EQ(console.memory().presents(), before) << "nothing is shown while drawing";
    EXPECT_TRUE(console.keyboard.pollKey().empty());
    EXPECT_EQ(console.memory().presents(), before + 1);
    EXPECT_TRUE(console.keyboard.pollKey().empty());
    EXPECT_EQ(console.memory().presents(), before + 1) << "an unchanged screen is not shown again";
}

TEST(PresentRule, EveryStepClockWaitShowsItsPhaseFirstEvenOfNoSteps) {
    DisplayLikeConsole console;
    const int before = console.memory().presents();
    console.clock.startRun();
    console.display.setColor(15);
    console.clock.waitSteps(0);
    console.display.setColor(0);
    console.clock.waitSteps(9);
    console.clock.endRun();
    EXPECT_EQ(console.memory().presents(), before + 2);
    ASSERT_EQ(console.memory().waits().size(), 2U);
    EXPECT_EQ(console.memory().waits()[0].background, 15);
    EXPECT_EQ(console.memory().waits()[1].background, 0);
}

TEST(PresentRule, DrawingThatGoesOnReachesTheHostOnceARefresh) {
    DisplayLikeConsole console;
    const int before = console.memory().presents();
    console.printBlocks(10);
    // A refresh passes on the memory host's clock without a wait of the
    // program's (as a long computation would take it).
    hostWaitUntil(console.host, hostNow(console.host) + REFRESH_60_HZ, HostDuration::zero());
    console.printBlocks(1);
    EXPECT_EQ(console.memory().presents(), before + 1);
    console.printBlocks(10);
    EXPECT_EQ(console.memory().presents(), before + 1);
}

}  // namespace
}  // namespace vantorel
