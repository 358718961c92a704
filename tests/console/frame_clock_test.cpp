// A display's frames as reports give them: frame k begins at k refreshes
// of 60 Hz, and each report of it comes that late (a server's timer run
// late on a loaded machine). The frame chosen for a time is the first one
// that truly begins at or after it (or a tenth of a frame before: the
// clocks' rounding), whichever reports came late.

#include "console/frame_clock.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/case_names.hpp"

namespace vantorel {
namespace {

using std::chrono::microseconds;

constexpr HostDuration REFRESH = microseconds{16'667};
const HostTime EPOCH = HostTime{} + std::chrono::seconds{10};

HostTime frameStart(std::uint64_t msc) {
    return EPOCH + REFRESH * static_cast<std::int64_t>(msc);
}

struct ReportsCase {
    std::string name;
    // What the display says its refresh is.
    HostDuration said;
    // How late the report of frame 10, 11, ... came, in microseconds.
    std::vector<int> lateness;
    // A time as microseconds after the start of frame `after`.
    std::uint64_t after;
    int offsetUs;
    std::uint64_t expected;
};

class FrameReports : public ::testing::TestWithParam<ReportsCase> {};

TEST_P(FrameReports, ATimeGetsTheFirstFrameThatTrulyBeginsAtOrAfterIt) {
    const ReportsCase& c = GetParam();
    FrameClock clock(FrameMark{10, frameStart(10) + microseconds{c.lateness.front()}}, c.said);
    for (std::size_t i = 1; i < c.lateness.size(); ++i) {
        const std::uint64_t msc = 10 + i;
        ASSERT_TRUE(clock.note(FrameMark{msc, frameStart(msc) + microseconds{c.lateness[i]}}));
    }
    EXPECT_EQ(clock.frameAtOrAfter(frameStart(c.after) + microseconds{c.offsetUs}), c.expected);
    const HostDuration error = clock.startOf(c.expected) - frameStart(c.expected);
    EXPECT_LT(std::chrono::abs(error), microseconds{500}) << "frame " << c.expected;
}

INSTANTIATE_TEST_SUITE_P(
    FrameClock, FrameReports,
    ::testing::Values(
        ReportsCase{"OnTime", REFRESH, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 30, 2'000, 31},
        // The newest report 6 ms late: a time 2 ms into frame 30 is not
        // given frame 30, which began before it.
        ReportsCase{"TheNewestLate", REFRESH, {100, 50, 120, 80, 90, 60, 6'000}, 30, 2'000, 31},
        ReportsCase{"TheNewestLateOverTheRefreshMeasured",
                    REFRESH,
                    {100, 50, 120, 80, 90, 60, 70, 110, 40, 6'000},
                    30,
                    2'000,
                    31},
        // Two late among many: neither the refresh nor the frames' starts
        // follow them.
        ReportsCase{"TwoLateAmongMany",
                    REFRESH,
                    {100, 50, 7'000, 80, 90, 60, 70, 110, 40, 60, 90, 5'500, 80, 70},
                    40,
                    -1'000,
                    40},
        // A display that says 75 Hz but counts 60: followed once its
        // reports span enough frames.
        ReportsCase{"SaysSeventyFiveCountsSixty",
                    microseconds{13'333},
                    {100, 50, 120, 80, 90, 60, 70, 110, 40, 60},
                    40,
                    3'000,
                    41}),
    testing::CaseNames{});

}  // namespace
}  // namespace vantorel
