#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/shown_report.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// One colour the screen showed during a strobe run, and when.
struct ShownColor {
    bool flash = false;  // else the rest (black)
    // The schedule's deadline for this colour.
    HostTime scheduled;
    // When the display handed it to the host.
    HostTime given;
    // When the host handed it on (the present began, the write returned).
    std::optional<HostTime> presented;
    // When the display says it reached the screen, and its frame counter.
    std::optional<HostTime> shown;
    std::optional<std::uint64_t> msc;
    // "write" (a terminal), "copy" or "flip" (a window), "skip" (never
    // shown: a newer colour took its place first); empty when unknown.
    std::string_view mode;
    // The display will say when it was shown.
    bool awaitsShown = false;
    // Nothing more will be learnt of it.
    bool settled = false;
};

// --timing-log: one tab-separated line for every colour a strobe run shows.
// The lines are kept in memory and written while the program waits with
// time to spare, or at the end, so writing them never moves a deadline.
class TimingLog {
public:
    // Why the log was not opened.
    struct Refusal {
        std::string why;
        // The file must not be written at all: the one to keep, a pipe or a
        // device. A mistake in the command line, not a failure of the system.
        bool badRequest = false;
    };

    // Creates the file, or empties it once it is known to be a regular file
    // and not the one `kept` names (the setup file, which is read after the
    // log is opened); nothing is cut before, and nothing waits. nullopt with
    // the reason. `scheduling` names the priority the schedule's thread
    // obtained.
    static std::optional<TimingLog> open(const std::string& path, std::string scheduling,
                                         const std::string& kept, Refusal& refusal);

    TimingLog(TimingLog&& other) noexcept;
    TimingLog& operator=(TimingLog&& other) = delete;
    TimingLog(const TimingLog&) = delete;
    TimingLog& operator=(const TimingLog&) = delete;
    ~TimingLog();

    // A run begins: the first one writes the header.
    void describe(std::string_view host, HostDuration refresh, HostDuration hold);
    void add(const ShownColor& color);
    // The colour given last, while the display has not taken it.
    ShownColor* waitingForDisplay();
    // What the display said of the colour presented at report.presented.
    // Colours presented before it and still waiting are never reported.
    void shown(const ShownReport& report);
    // Whether a colour presented waits for the display to say it was shown.
    bool awaitsShown() const;
    // The colours still waiting are written without it.
    void stopAwaitingShown();
    // A flash the hold left out: never shown, by design.
    void leftOut() { ++leftOut_; }
    // Writes the lines nothing more will be learnt of.
    void writeSettled();
    // Writes everything and the summary; the log takes nothing after this.
    // The reason when the file could not take it all, else empty.
    std::string finish();

private:
    explicit TimingLog(int fd, std::string scheduling);
    void take(const ShownColor& color);
    void countMissedFrame(const ShownColor& color);
    void write(std::string_view text);
    std::string summary() const;

    int fd_ = -1;
    std::string scheduling_;
    bool described_ = false;
    HostDuration refresh_{};
    HostDuration hold_{};
    std::deque<ShownColor> pending_;
    std::string out_;
    // For the summary.
    long flashes_ = 0;
    long skipped_ = 0;
    long leftOut_ = 0;
    // Frames missed by the display's frame counter: a colour that came a
    // frame or more after its time and the hold allowed, or in the frame of
    // the colour before it, which then had no frame of its own. And the
    // colour before: when it was due, and its frame.
    long missedFrames_ = 0;
    std::optional<HostTime> lastDue_;
    std::uint64_t lastMsc_ = 0;
    bool lateFromShown_ = true;
    std::vector<double> lateUs_;
    std::optional<std::uint64_t> lastFlashMsc_;
    double framesPerFlash_ = 0;
    long framesCounted_ = 0;
    int failure_ = 0;  // errno of the write that failed
};

// One line of the log, without its line end.
std::string timingLine(const ShownColor& color);

}  // namespace vantorel
