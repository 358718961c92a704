/*
 * Checks how a display picked at the start is known again later. wantedDisplays takes the displays
 * present at the start together with the picks, and isWanted then tests a single later display
 * against its result. The cases pair names of their own and shared names with places kept and
 * changed.
 */
#include "host/window/x11/desktop_displays.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vantorel {
namespace {

// Size and the other numbers are the same for all test displays, so that just the name and the
// place can tell two of them apart.
DesktopDisplay display(const char* name, int x, int y = 0) {
    return DesktopDisplay{0, name, x, y, 800, 600, 60};
}

// A display picked from those at the start, then the displays after a change:
// whether the one asked for is still among them, and which.
TEST(WantedDisplays, KnowsADisplayAgainByNameOrByPlaceWhenTheNameIsShared) {
    struct Case {
        const char* what;
        std::vector<DesktopDisplay> atStart;
        DesktopDisplay picked;
        DesktopDisplay later;
        bool wanted;
    };
    const std::vector<Case> cases = {
        {"a name of its own, moved by the desktop",
         {display("DP-1", 0), display("DP-2", 1920)},
         display("DP-2", 1920),
         display("DP-2", 0),
         true},
        {"another display's name",
         {display("DP-1", 0), display("DP-2", 1920)},
         display("DP-2", 1920),
         display("DP-1", 0),
         false},
        {"a shared name at the same place",
         {display("U2415", 0), display("U2415", 1920)},
         display("U2415", 1920),
         display("U2415", 1920),
         true},
        {"a shared name elsewhere: the other monitor of the model",
         {display("U2415", 0), display("U2415", 1920)},
         display("U2415", 1920),
         display("U2415", 0),
         false},
    };
    for (const Case& c : cases) {
        // The pick is passed as a list of one; the starting list is what shows whether its name is
        // shared.
        const std::vector<WantedDisplay> wanted = wantedDisplays(c.atStart, {c.picked});
        EXPECT_EQ(isWanted(c.later, wanted), c.wanted) << c.what;
    }
}

}  // namespace
}  // namespace vantorel
