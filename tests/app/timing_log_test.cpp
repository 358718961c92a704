// The timing log of strobe runs on the in-memory host, whose clock takes no
// time: every line is exactly what the schedule and the flash hold make it.

#include "console/timing_log.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/strobe_run.hpp"
#include "support/console_fixture.hpp"

namespace vantorel {
namespace {

constexpr std::chrono::microseconds HOLD_US =
    std::chrono::duration_cast<std::chrono::microseconds>(REFRESH_60_HZ);

struct LoggedRun : testing::TestApp {
    std::string path = directory + "/timing.log";
    std::optional<TimingLog> log;

    // `frameEvery`: a display that says when each colour was shown, at the
    // next frame of that clock; every `lateEvery`-th colour a frame later.
    // `refresh`: the refresh the host says its display has.
    explicit LoggedRun(HostDuration frameEvery = {}, int lateEvery = 0, HostDuration refresh = {}) {
        memory().reportShownEvery(frameEvery, lateEvery);
        memory().refreshEvery(refresh);
        TimingLog::Refusal refusal;
        log.emplace(*TimingLog::open(path, "other", "", refusal));
        display.logTimingInto(&*log);
        display.setFlashHold(REFRESH_60_HZ);
        memory().type("y\r");
        app.startUp();
        app.showMainMenu();
    }
    // Runs `cycles` cycles of a preset, then the log is finished unless
    // `finish` is false.
    std::vector<std::string> run(int preset, int cycles, bool finish = true) {
        const SpeedPreset& speed = SPEED_PRESETS.at(static_cast<std::size_t>(preset));
        memory().holdPolls(cycles);
        memory().press(characterKey(' '));
        app.runStrobe(speed.flashCount, speed.restCount);
        if (finish) {
            EXPECT_EQ(log->finish(), "");
        }
        std::ifstream file(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }
};

std::string line(const char* kind, long long scheduledUs, long long presentedUs) {
    return std::string(kind) + '\t' + std::to_string(scheduledUs) + '\t' +
           std::to_string(presentedUs) + "\t\t\t";
}

// The line of a colour the display showed in frame `msc` of 60 Hz.
std::string shownLine(const char* kind, long long scheduledUs, long long presentedUs, long msc) {
    const auto shownUs =
        std::chrono::duration_cast<std::chrono::microseconds>(REFRESH_60_HZ * msc).count();
    return std::string(kind) + '\t' + std::to_string(scheduledUs) + '\t' +
           std::to_string(presentedUs) + '\t' + std::to_string(shownUs) + '\t' +
           std::to_string(msc) + "\tcopy";
}

TEST(TimingLog, PresetFourLogsEachFlashOnItsDeadlineAndItsRestAtTheHoldsEnd) {
    LoggedRun t;
    const std::vector<std::string> lines = t.run(4, 3);
    const long long hold = HOLD_US.count();
    const std::vector<std::string> expected = {
        "# host=memory\trefresh_us=0\thold_us=" + std::to_string(hold) + "\tpolicy=other",
        "kind\tscheduled_us\tpresented_us\tshown_us\tmsc\tmode",
        line("flash", 0, 0),
        line("rest", 10'000, hold),
        line("flash", 110'000, 110'000),
        line("rest", 120'000, 110'000 + hold),
        line("flash", 220'000, 220'000),
        line("rest", 230'000, 220'000 + hold),
        std::string("# summary\tflashes=3\tskipped=0\tmissed=0\tleft_out_by_hold=0") +
            "\tlate_from=presented\tlate_p50_us=0\tlate_p99_us=0\tframes_per_flash=-",
    };
    EXPECT_EQ(lines, expected);
}

// Each flash and its rest are shown in the frames after their presents: a
// flash at 110 ms in frame 7 (frame 6 began at 100 ms), its rest one hold
// later in the next. The last rest is waited for at the run's end.
TEST(TimingLog, PresetFourOnADisplayThatSaysWhenEachColourWasShown) {
    LoggedRun t(REFRESH_60_HZ);
    const std::vector<std::string> lines = t.run(4, 3);
    const long long hold = HOLD_US.count();
    const std::vector<std::string> expected = {
        "# host=memory\trefresh_us=0\thold_us=" + std::to_string(hold) + "\tpolicy=other",
        "kind\tscheduled_us\tpresented_us\tshown_us\tmsc\tmode",
        shownLine("flash", 0, 0, 1),
        shownLine("rest", 10'000, hold, 2),
        shownLine("flash", 110'000, 110'000, 7),
        shownLine("rest", 120'000, 110'000 + hold, 8),
        shownLine("flash", 220'000, 220'000, 14),
        shownLine("rest", 230'000, 220'000 + hold, 15),
        std::string("# summary\tflashes=3\tskipped=0\tmissed=0\tleft_out_by_hold=0") +
            "\tlate_from=shown\tlate_p50_us=13333\tlate_p99_us=16667\tframes_per_flash=1.00",
    };
    EXPECT_EQ(lines, expected);
}

// Every rest a frame late: each flash stayed two frames, one more than its
// hold, and each is a missed frame; the flash after a long rest is not.
// Frames are counted in the display's refresh.
TEST(TimingLog, AFlashLeftOnTheScreenAFrameTooLongIsAMissedFrame) {
    LoggedRun t(REFRESH_60_HZ, 2, REFRESH_60_HZ);
    const std::vector<std::string> lines = t.run(4, 5);
    ASSERT_EQ(lines.size(), 2U + 10U + 1U);
    EXPECT_EQ(lines[3], shownLine("rest", 10'000, HOLD_US.count(), 3));
    EXPECT_TRUE(lines.back().starts_with("# summary\tflashes=5\tskipped=0\tmissed=5\t"))
        << lines.back();
    EXPECT_TRUE(lines.back().ends_with("\tframes_per_flash=2.00")) << lines.back();
}

// A display that says nothing for ten seconds: at the run's end its colours
// are waited for a few frames, then written without it, not kept back.
TEST(TimingLog, ColoursTheDisplayNeverReportsAreWrittenAtTheRunsEnd) {
    LoggedRun t(std::chrono::seconds{10});
    const std::vector<std::string> lines = t.run(4, 3, false);
    ASSERT_EQ(lines.size(), 2U + 6U);
    EXPECT_EQ(lines[7], line("rest", 230'000, 220'000 + HOLD_US.count()));
}

// The display showed the last flash's rest in the flash's own frame: that
// flash was never on the screen for a frame of its own.
TEST(TimingLog, AColourReplacedWithinItsFrameIsAMissedFrame) {
    const LoggedRun t;  // for its directory of its own
    const std::string path = t.directory + "/same_frame.log";
    TimingLog::Refusal refusal;
    std::optional<TimingLog> log = TimingLog::open(path, "other", "", refusal);
    ASSERT_TRUE(log) << refusal.why;
    log->describe("window", REFRESH_60_HZ, REFRESH_60_HZ);
    const std::vector<std::pair<long long, std::uint64_t>> colours = {
        {0, 10}, {16'667, 11}, {110'000, 17}, {126'667, 18}, {220'000, 24}, {236'667, 24}};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        ShownColor colour;
        colour.flash = i % 2 == 0;
        colour.scheduled = HostTime{std::chrono::microseconds{colours[i].first}};
        colour.given = colour.scheduled;
        colour.presented = colour.scheduled;
        colour.awaitsShown = true;
        log->add(colour);
        log->shown(
            {*colour.presented, *colour.presented + REFRESH_60_HZ, colours[i].second, "copy"});
    }
    ASSERT_EQ(log->finish(), "");
    std::ifstream file(path);
    std::string summary;
    for (std::string line; std::getline(file, line);) {
        summary = line;
    }
    EXPECT_TRUE(summary.starts_with("# summary\tflashes=3\tskipped=0\tmissed=1\t")) << summary;
}

TEST(TimingLog, PresetZeroCountsTheFlashesTheHoldLeavesOut) {
    LoggedRun t;
    const std::vector<std::string> lines = t.run(0, 40);
    ASSERT_GE(lines.size(), 3U);
    int flashes = 0;
    int rests = 0;
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
        flashes += lines[i].starts_with("flash\t") ? 1 : 0;
        rests += lines[i].starts_with("rest\t") ? 1 : 0;
    }
    EXPECT_GT(flashes, 5);
    EXPECT_EQ(rests, flashes) << "each flash shown has its rest";
    // 40 cycles offer 40 flashes: each is shown or left out.
    EXPECT_EQ(lines.back(),
              "# summary\tflashes=" + std::to_string(flashes) +
                  "\tskipped=0\tmissed=0\tleft_out_by_hold=" + std::to_string(40 - flashes) +
                  "\tlate_from=presented\tlate_p50_us=0\tlate_p99_us=0"
                  "\tframes_per_flash=-");
}

// A run begins on the menu's light, which the screen already shows: nothing
// is left out by the hold when a display with a refresh shows the run.
TEST(TimingLog, TheLightARunBeginsOnIsNoFlashLeftOut) {
    LoggedRun t({}, 0, REFRESH_60_HZ);
    const std::vector<std::string> lines = t.run(4, 3);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("\tflashes=3\t"), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find("\tleft_out_by_hold=0\t"), std::string::npos) << lines.back();
}

}  // namespace
}  // namespace vantorel
