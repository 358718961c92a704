// The flash hold as a function of the scheduled background changes and the
// hold time H: what the screen shows, and when.

#include "console/flash_hold.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_names.hpp"

namespace vantorel {
namespace {

constexpr HostDuration H = REFRESH_60_HZ;
constexpr ColorNumber WHITE = 15;
constexpr ColorNumber BLACK = 0;
constexpr ColorNumber MAGENTA = 5;

const HostTime START{std::chrono::seconds{100}};

// A moment as whole milliseconds from the start plus a number of holds.
struct Moment {
    int ms = 0;
    int holds = 0;
};
HostTime at(Moment moment, HostDuration hold = H) {
    return START + std::chrono::milliseconds{moment.ms} + hold * moment.holds;
}

struct Passed {
    Moment when;
    ColorNumber color = 0;
};

// The changes of a strobe run: each flash (a colour of `colors` in turn)
// at its deadline, black `flashMs` later, the next flash a period on.
std::vector<BackgroundChange> run(int flashMs, int restMs, int flashes,
                                  const std::vector<ColorNumber>& colors = {WHITE}) {
    std::vector<BackgroundChange> changes;
    for (int i = 0; i < flashes; ++i) {
        const int flashAt = i * (flashMs + restMs);
        changes.push_back(
            {at({flashAt, 0}), colors.at(static_cast<std::size_t>(i) % colors.size())});
        changes.push_back({at({flashAt + flashMs, 0}), BLACK});
    }
    return changes;
}

struct HoldCase {
    std::string name;
    std::vector<BackgroundChange> scheduled;
    HostDuration hold;
    std::vector<Passed> passed;
};

class HeldChanges : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HeldChanges, ShowEachColourForAtLeastTheHold) {
    const HoldCase& c = GetParam();
    std::vector<BackgroundChange> expected;
    for (const Passed& passed : c.passed) {
        expected.push_back({at(passed.when, c.hold), passed.color});
    }
    EXPECT_EQ(heldChanges(c.scheduled, c.hold, BLACK), expected);
}

INSTANTIATE_TEST_SUITE_P(
    FlashHold, HeldChanges,
    ::testing::Values(
        // Preset 4: the black comes H after the flash, the next flash on its
        // own deadline.
        HoldCase{"TenMsFlashIn110MsPeriod",
                 run(10, 100, 3),
                 H,
                 {{{0, 0}, WHITE},
                  {{0, 1}, BLACK},
                  {{110, 0}, WHITE},
                  {{110, 1}, BLACK},
                  {{220, 0}, WHITE},
                  {{220, 1}, BLACK}}},
        // Preset 9: longer than the hold, shown exactly.
        HoldCase{"FlashOf180MsAsScheduled",
                 run(180, 1800, 2),
                 H,
                 {{{0, 0}, WHITE}, {{180, 0}, BLACK}, {{1980, 0}, WHITE}, {{2160, 0}, BLACK}}},
        // Preset 0: a flash falling in a hold is left out with its rest; the
        // screen alternates, each colour at least H, never steady.
        HoldCase{"ZeroMsFlashIn9MsPeriod",
                 run(0, 9, 10),
                 H,
                 {{{0, 0}, WHITE},
                  {{0, 1}, BLACK},
                  {{36, 0}, WHITE},
                  {{36, 1}, BLACK},
                  {{72, 0}, WHITE},
                  {{72, 1}, BLACK}}},
        // Preset 5 at 60 Hz: just under the hold.
        HoldCase{"FifteenMsFlashHeldToTheRefresh",
                 run(15, 150, 2),
                 H,
                 {{{0, 0}, WHITE}, {{0, 1}, BLACK}, {{165, 0}, WHITE}, {{165, 1}, BLACK}}},
        // No hold: every change the moment it happens.
        HoldCase{"NoHoldShowsTheSchedule",
                 run(0, 9, 2),
                 HostDuration::zero(),
                 {{{0, 0}, WHITE}, {{0, 0}, BLACK}, {{9, 0}, WHITE}, {{9, 0}, BLACK}}},
        // The rainbow: a new colour each flash, each held.
        HoldCase{"RainbowColoursEachHeld",
                 run(10, 100, 3, {11, 13, 15}),
                 H,
                 {{{0, 0}, 11},
                  {{0, 1}, BLACK},
                  {{110, 0}, 13},
                  {{110, 1}, BLACK},
                  {{220, 0}, WHITE},
                  {{220, 1}, BLACK}}}),
    testing::CaseNames{});

TEST(FlashHold, ShowsNoMoreThanOneChangePerHold) {
    const std::vector<BackgroundChange> passed = heldChanges(run(0, 3, 1000), H, BLACK);
    ASSERT_GE(passed.size(), 2U);
    for (std::size_t i = 1; i < passed.size(); ++i) {
        EXPECT_GE(passed[i].at - passed[i - 1].at, H) << "change " << i;
        EXPECT_NE(passed[i].color, passed[i - 1].color) << "change " << i;
    }
}

using Kind = HoldDecision::Kind;

Kind kindOf(FlashHold& hold, Moment moment, ColorNumber color) {
    return hold.offer(at(moment), color).kind;
}

TEST(FlashHold, ARunStoppedInAHoldShowsTheMenuAtOnceAndNoBlackLater) {
    FlashHold hold;
    hold.start(H, MAGENTA);
    EXPECT_EQ(kindOf(hold, {0, 0}, WHITE), Kind::SHOW);
    EXPECT_EQ(kindOf(hold, {10, 0}, BLACK), Kind::HOLD_BACK);
    ASSERT_TRUE(hold.due().has_value());
    EXPECT_EQ(hold.wakeAt(at({100, 0})), *hold.due()) << "a wait wakes for the black";
    EXPECT_EQ(hold.wakeAt(at({12, 0})), at({12, 0})) << "and never past its own deadline";
    hold.stop();
    EXPECT_EQ(hold.due(), std::nullopt);
    EXPECT_EQ(hold.takeDue(at({100, 0})), std::nullopt);
    EXPECT_EQ(kindOf(hold, {11, 0}, MAGENTA), Kind::SHOW) << "the menu's light at once";
}

// What the hold decided comes with the decision: a flash inside a hold is
// left out, and a rest held back comes with the time the schedule had it
// due, when it is shown first.
TEST(FlashHold, EachOfferSaysWhatTheHoldDecided) {
    FlashHold hold;
    hold.start(H, BLACK);
    EXPECT_EQ(kindOf(hold, {0, 0}, WHITE), Kind::SHOW);
    EXPECT_EQ(kindOf(hold, {0, 0}, BLACK), Kind::HOLD_BACK);
    EXPECT_EQ(kindOf(hold, {9, 0}, WHITE), Kind::LEAVE_OUT) << "a flash inside the hold";
    EXPECT_EQ(kindOf(hold, {9, 0}, BLACK), Kind::UNCHANGED) << "its rest finds the black due";
    const HoldDecision late = hold.offer(at({-1, 2}), WHITE);
    EXPECT_EQ(late.kind, Kind::LEAVE_OUT) << "inside the black's own hold";
    ASSERT_TRUE(late.restFirst.has_value());
    EXPECT_EQ(*late.restFirst, (HeldColor{BLACK, at({0, 0}), at({0, 1})}))
        << "the rest first, due when first held back, shown when the flash's hold ended";
    EXPECT_EQ(kindOf(hold, {-1, 2}, BLACK), Kind::UNCHANGED);
    EXPECT_EQ(kindOf(hold, {0, 2}, WHITE), Kind::SHOW) << "once the black had its hold";
}

TEST(FlashHold, TheFirstChangeOfARunIsNotHeldBack) {
    FlashHold hold;
    hold.start(H, MAGENTA);
    EXPECT_EQ(kindOf(hold, {0, 0}, WHITE), Kind::SHOW);
    FlashHold none;
    none.start(HostDuration::zero(), MAGENTA);
    EXPECT_FALSE(none.active());
    EXPECT_EQ(kindOf(none, {0, 0}, WHITE), Kind::SHOW);
    EXPECT_EQ(kindOf(none, {0, 0}, BLACK), Kind::SHOW);
}

// A cycle of no steps waits for the end of the hold instead of spinning:
// nothing offered before then reaches the screen, and the next flash
// offered then does.
TEST(FlashHold, NoChangeReachesTheScreenBeforeTheHoldEnds) {
    FlashHold hold;
    EXPECT_EQ(hold.holdEnds(), std::nullopt) << "nothing held outside a run";
    hold.start(H, BLACK);
    EXPECT_EQ(kindOf(hold, {0, 0}, WHITE), Kind::SHOW);
    ASSERT_TRUE(hold.holdEnds().has_value());
    const HostTime flashEnds = *hold.holdEnds();
    EXPECT_EQ(flashEnds, at({0, 0}) + H);
    EXPECT_EQ(hold.offer(flashEnds - std::chrono::microseconds{1}, BLACK).kind, Kind::HOLD_BACK);
    const std::optional<HeldColor> rest = hold.takeDue(flashEnds);
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(rest->color, BLACK);
    EXPECT_EQ(hold.offer(*hold.holdEnds() - std::chrono::microseconds{1}, WHITE).kind,
              Kind::LEAVE_OUT);
    EXPECT_EQ(hold.offer(*hold.holdEnds(), WHITE).kind, Kind::SHOW)
        << "the next flash at the hold's end";
    hold.stop();
    EXPECT_EQ(hold.holdEnds(), std::nullopt);
    FlashHold none;
    none.start(HostDuration::zero(), BLACK);
    EXPECT_EQ(none.holdEnds(), std::nullopt) << "no hold: the cycles run as fast as they go";
}

}  // namespace
}  // namespace vantorel
