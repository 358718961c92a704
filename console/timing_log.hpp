#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/shown_report.hpp"
#include "platform/clock.hpp"
#include "platform/fd_io.hpp"

namespace vantorel {

// One line of the log: a colour of a strobe run on one display, and when.
struct LoggedColor {
    std::uint64_t serial = 0;
    std::size_t display = 0;
    bool flash = false;  // else the rest (black)
    // The schedule's deadline for this colour.
    HostTime scheduled;
    // When the display handed it to the host.
    HostTime given;
    // When the host handed it on (the present was queued or began, the
    // write returned).
    std::optional<HostTime> presented;
    // The frame it was to be shown in, where frames are chosen.
    std::optional<std::uint64_t> targetMsc;
    // When the display says it reached the screen, and its frame counter.
    std::optional<HostTime> shown;
    std::optional<std::uint64_t> msc;
    PresentMode mode = PresentMode::UNKNOWN;
    // The display will say when it was shown.
    bool awaitsShown = false;
    // Nothing more will be learnt of it.
    bool settled = false;
};

// What a run's log header says of the run.
struct RunDescription {
    std::string_view host;
    HostDuration refresh{};
    HostDuration hold{};
    std::size_t displays = 1;
    // How colours are presented, or "none" and why the display says nothing.
    std::string_view present;
};

// A colour handed to the host: one line for each display.
struct GivenColor {
    std::uint64_t serial = 0;
    bool flash = false;
    HostTime scheduled;
    HostTime given;
    PresentMode mode = PresentMode::UNKNOWN;
    // The frame of each display it is to be shown in; none when frames are
    // not chosen.
    const std::uint64_t* targetMsc = nullptr;
};

// --timing-log: one tab-separated line for every colour a strobe run shows
// on each display. The lines are kept in memory and written while the
// program waits with time to spare, or at the end, so writing them never
// moves a deadline.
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

    TimingLog(TimingLog&& other) noexcept = default;
    TimingLog& operator=(TimingLog&& other) = delete;
    TimingLog(const TimingLog&) = delete;
    TimingLog& operator=(const TimingLog&) = delete;
    ~TimingLog();

    // A run begins: the first one writes the header.
    void describe(const RunDescription& run);
    void given(const GivenColor& color);
    // The host took the colour at `at`; `reported` when the display will
    // say when it was shown.
    void presented(std::uint64_t serial, HostTime at, bool reported);
    // A newer colour took its place before the host took it: never shown.
    void replaced(std::uint64_t serial);
    // What the display said of a colour. Colours of that display given
    // before it and still waiting are never reported.
    void shown(const ShownReport& report);
    // A flash the hold left out: never shown, by design.
    void leftOut() { ++leftOut_; }
    // Whether a colour presented waits for the display to say it was shown.
    bool awaitsShown() const;
    // The colours still waiting are written without it.
    void stopAwaitingShown();
    // Writes the lines nothing more will be learnt of.
    void writeSettled();
    // Writes everything and the summary; the log takes nothing after this.
    // The reason when the file could not take it all, else empty.
    std::string finish();

private:
    TimingLog(FileDescriptor fd, std::string scheduling);
    void take(const LoggedColor& color);
    void write(std::string_view text);
    std::string summary() const;

    FileDescriptor fd_;
    std::string scheduling_;
    bool described_ = false;
    bool finished_ = false;
    std::size_t displays_ = 1;
    std::deque<LoggedColor> pending_;
    std::string out_;
    // For the summary, of the first display's lines: flashes shown,
    // skipped, left out; lateness; frames from each flash to its rest. And
    // of every line: the colours that missed their frame.
    long flashes_ = 0;
    long skipped_ = 0;
    long leftOut_ = 0;
    long missed_ = 0;
    bool lateFromShown_ = true;
    std::vector<double> lateUs_;
    std::optional<std::uint64_t> lastFlashMsc_;
    double framesPerFlash_ = 0;
    long framesCounted_ = 0;
    int failure_ = 0;  // errno of the write that failed
};

// One line of the log, without its line end; `withDisplay` adds the
// display's number.
std::string timingLine(const LoggedColor& color, bool withDisplay);

}  // namespace vantorel
