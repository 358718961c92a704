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

    // `frames`: displays whose frames each colour is given, as the memory
    // host's (frame k of display d begins at k * frames[d]); every
    // `lateEvery`-th colour shown a frame late. `refresh`: the refresh the
    // host says its display has.
    explicit LoggedRun(std::vector<HostDuration> frames = {}, int lateEvery = 0,
                       HostDuration refresh = {}) {
        memory().targetFrames(std::move(frames), lateEvery);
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

const std::string COLUMNS = "kind\tscheduled_us\tpresented_us\tshown_us\tmsc\tmode\ttarget_msc";

std::string line(const char* kind, long long scheduledUs, long long presentedUs) {
    return std::string(kind) + '\t' + std::to_string(scheduledUs) + '\t' +
           std::to_string(presentedUs) + "\t\t\t\t";
}

// The line of a colour given frame `target` of 60 Hz and shown in `msc`.
std::string framedLine(const char* kind, long long scheduledUs, long long presentedUs, long target,
                       long msc) {
    const auto shownUs =
        std::chrono::duration_cast<std::chrono::microseconds>(REFRESH_60_HZ * msc).count();
    return std::string(kind) + '\t' + std::to_string(scheduledUs) + '\t' +
           std::to_string(presentedUs) + '\t' + std::to_string(shownUs) + '\t' +
           std::to_string(msc) + "\tcopy\t" + std::to_string(target);
}

TEST(TimingLog, PresetFourLogsEachFlashOnItsDeadlineAndItsRestAtTheHoldsEnd) {
    LoggedRun t;
    const std::vector<std::string> lines = t.run(4, 3);
    const long long hold = HOLD_US.count();
    const std::vector<std::string> expected = {
        "# host=memory\trefresh_us=0\thold_us=" + std::to_string(hold) +
            "\tpolicy=other\tpresent=none (memory)",
        COLUMNS,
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

// Frames chosen at 60 Hz: the run's first flash is due a lead (a frame and
// 2 ms) after its start, and each colour goes to the display that lead
// before its time, for the first frame to begin at or after it: the flash
// due at 18.7 ms gets frame 2 (33.3 ms); its rest, held back to the end of
// the flash's hold from that frame, frame 3. Each is shown in its frame.
TEST(TimingLog, PresetFourOnADisplayWhoseFramesAreChosen) {
    LoggedRun t({REFRESH_60_HZ});
    const std::vector<std::string> lines = t.run(4, 3);
    const long long hold = HOLD_US.count();
    const std::vector<std::string> expected = {
        "# host=memory\trefresh_us=0\thold_us=" + std::to_string(hold) +
            "\tpolicy=other\tpresent=memory",
        COLUMNS,
        framedLine("flash", 18'666, 0, 2, 2),
        framedLine("rest", 28'666, 31'333, 3, 3),
        framedLine("flash", 128'666, 110'000, 8, 8),
        framedLine("rest", 138'666, 131'333, 9, 9),
        framedLine("flash", 238'666, 220'000, 15, 15),
        framedLine("rest", 248'666, 248'000, 16, 16),
        std::string("# summary\tflashes=3\tskipped=0\tmissed=0\tleft_out_by_hold=0") +
            "\tlate_from=shown\tlate_p50_us=11333\tlate_p99_us=14667\tframes_per_flash=1.00",
    };
    EXPECT_EQ(lines, expected);
}

// Every rest a frame after its target: each flash stayed two frames, one
// more than its hold, and each rest missed its frame.
TEST(TimingLog, AColourShownAfterItsTargetFrameMissedIt) {
    LoggedRun t({REFRESH_60_HZ}, 2, REFRESH_60_HZ);
    const std::vector<std::string> lines = t.run(4, 5);
    ASSERT_EQ(lines.size(), 2U + 10U + 1U);
    EXPECT_EQ(lines[3], framedLine("rest", 28'666, 31'333, 3, 4));
    EXPECT_TRUE(lines.back().starts_with("# summary\tflashes=5\tskipped=0\tmissed=5\t"))
        << lines.back();
    EXPECT_TRUE(lines.back().ends_with("\tframes_per_flash=2.00")) << lines.back();
}

// Two displays, 60 and 75 Hz: each colour has a line for each, with the
// frame of that display it was given and shown in.
TEST(TimingLog, EachDisplayHasItsOwnFrames) {
    const HostDuration frame75 =
        std::chrono::duration_cast<HostDuration>(std::chrono::nanoseconds{13'333'333});
    LoggedRun t({REFRESH_60_HZ, frame75});
    const std::vector<std::string> lines = t.run(9, 1);
    ASSERT_GE(lines.size(), 2U + 4U + 1U);
    EXPECT_NE(lines[0].find("\tdisplays=2"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], COLUMNS + "\tdisplay");
    // The flash due at 18.7 ms + a lead of 18.7 (the slower display's
    // frame and 2 ms): frame 2 at 60 Hz (33.3 ms), frame 2 at 75 Hz (26.7).
    EXPECT_TRUE(lines[2].starts_with("flash\t18666\t0\t33333\t2\tcopy\t2\t1")) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("flash\t18666\t0\t26666\t2\tcopy\t2\t2")) << lines[3];
    EXPECT_TRUE(lines.back().starts_with("# summary\tflashes=1\tskipped=0\tmissed=0\t"))
        << lines.back();
}

// A display that says nothing: at the run's end its colours are waited for
// a few frames, then written without it, not kept back.
TEST(TimingLog, ColoursTheDisplayNeverReportsAreWrittenAtTheRunsEnd) {
    LoggedRun t({REFRESH_60_HZ});
    t.memory().withholdReports();
    const std::vector<std::string> lines = t.run(4, 3, false);
    ASSERT_EQ(lines.size(), 2U + 6U);
    EXPECT_EQ(lines[7], "rest\t248666\t248000\t\t\t\t16");
}

// Reports name the colour they are of: one shown after its frame, one
// skipped, and colours of the same display given before a report and not
// reported by then never will be.
TEST(TimingLog, ReportsNameTheirColours) {
    const LoggedRun t;  // for its directory of its own
    const std::string path = t.directory + "/reports.log";
    TimingLog::Refusal refusal;
    std::optional<TimingLog> log = TimingLog::open(path, "other", "", refusal);
    ASSERT_TRUE(log) << refusal.why;
    log->describe({"window", REFRESH_60_HZ, REFRESH_60_HZ, 1, "pixmap"});
    const std::vector<std::uint64_t> targets = {10, 11, 17, 18, 24, 25};
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const HostTime at{std::chrono::microseconds{static_cast<long long>(i) * 10'000}};
        log->given({i + 1, i % 2 == 0, at, at, PresentMode::UNKNOWN, &targets[i]});
        log->presented(i + 1, at, true);
    }
    const auto shown = [&](std::uint64_t serial, std::uint64_t msc, PresentMode mode) {
        log->shown({serial, 0, HostTime{REFRESH_60_HZ * static_cast<long long>(msc)}, msc, mode});
    };
    shown(1, 10, PresentMode::COPY);
    shown(2, 12, PresentMode::COPY);  // a frame after its target
    shown(3, 17, PresentMode::SKIP);
    shown(6, 25, PresentMode::FLIP);  // 4 and 5 never reported
    ASSERT_FALSE(log->awaitsShown());
    ASSERT_EQ(log->finish(), "");
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 2U + 6U + 1U);
    EXPECT_EQ(lines[4], "flash\t20000\t20000\t283333\t17\tskip\t17");
    EXPECT_EQ(lines[5], "rest\t30000\t30000\t\t\t\t18");
    EXPECT_EQ(lines[7], "rest\t50000\t50000\t416666\t25\tflip\t25");
    EXPECT_TRUE(lines.back().starts_with("# summary\tflashes=3\tskipped=1\tmissed=2\t"))
        << lines.back();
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
