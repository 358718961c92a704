/*
 * Follows each colour of a strobe run from its hand-over until its fate on every display is known,
 * then writes it as a tab-separated line. Lines wait in one queue in the order they were given;
 * later news fills them in and marks them settled, and only settled lines at the front leave it,
 * so the file keeps that order. Leaving the queue is also when a line is counted for the summary.
 * The run has to be described before its first colour, because that sets how many lines a colour
 * gets. Finishing settles what is left, adds the summary and closes the file.
 */
#include "console/timing_log.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/fd_io.hpp"
#include "platform/fresh_file.hpp"
#include "platform/quoted_text.hpp"

namespace vantorel {

namespace {

// Lines kept before they are written even without a wait to spare.
constexpr std::size_t MOST_UNWRITTEN = 4096;

long long microseconds(HostTime at) {
    return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

// An unknown time leaves its column empty; the tabs around it stay, so the later columns keep
// their places.
std::string field(const std::optional<HostTime>& at) {
    return at ? std::to_string(microseconds(*at)) : std::string{};
}

// Picks the nearest value without interpolating: of five values, 0.5 gives index 2 and 0.99 gives
// 3.96, rounded to index 4, the largest. The values come by copy because they are sorted here. The
// empty case must return first, since size() - 1 would wrap.
std::string percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return "-";
    }
    std::sort(values.begin(), values.end());
    const auto index =
        static_cast<std::size_t>(std::lround(fraction * static_cast<double>(values.size() - 1)));
    return std::to_string(std::lround(values[index]));
}

}  // namespace

std::string timingLine(const LoggedColor& color, bool withDisplay) {
    std::string line = color.flash ? "flash" : "rest";
    line += '\t' + std::to_string(microseconds(color.scheduled));
    line += '\t' + field(color.presented);
    line += '\t' + field(color.shown);
    line += '\t' + (color.msc ? std::to_string(*color.msc) : std::string{});
    line += '\t';
    line += modeText(color.mode);
    line += '\t' + (color.targetMsc ? std::to_string(*color.targetMsc) : std::string{});
    if (withDisplay) {
        // Displays count from 0 in the program and from 1 in the log.
        line += '\t' + std::to_string(color.display + 1);
    }
    return line;
}

std::optional<TimingLog> TimingLog::open(const std::string& path, std::string scheduling,
                                         const std::string& kept, Refusal& refusal) {
    // The refusal is filled in only when no log is returned; after a success it is left as the
    // caller had it.
    FreshFile opened = openFileAnew(path, kept);
    switch (opened.outcome) {
        case FreshFileOutcome::OPENED:
            return TimingLog(std::move(opened.file), std::move(scheduling));
        case FreshFileOutcome::NOT_A_FILE:
            refusal = {"the timing log " + quotedText(path) + " is not a regular file", true};
            break;
        case FreshFileOutcome::KEPT_FILE:
            refusal = {"the timing log " + quotedText(path) + " is the setup file " + kept, true};
            break;
        case FreshFileOutcome::FAILED:
            refusal = {"cannot write the timing log " + quotedText(path) + ": " +
                           std::strerror(opened.error),
                       false};
            break;
    }
    return std::nullopt;
}

TimingLog::TimingLog(FileDescriptor fd, std::string scheduling)
    : fd_(std::move(fd)), scheduling_(std::move(scheduling)) {}

TimingLog::~TimingLog() {
    // The reason for a failed write is lost here, so a caller that wants it calls finish() first;
    // this second call then does nothing.
    finish();
}

// Only the first run is described; later runs add their lines under the same header and with the
// same number of displays. The header waits in out_ until the next writeSettled().
void TimingLog::describe(const RunDescription& run) {
    if (described_ || finished_) {
        return;
    }
    described_ = true;
    displays_ = std::max<std::size_t>(1, run.displays);
    const auto us = [](HostDuration d) {
        return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
    };
    out_ += "# host=" + std::string(run.host) + "\trefresh_us=" + us(run.refresh) +
            "\thold_us=" + us(run.hold) + "\tpolicy=" + scheduling_ +
            "\tpresent=" + std::string(run.present);
    if (displays_ > 1) {
        out_ += "\tdisplays=" + std::to_string(displays_);
    }
    out_ += "\nkind\tscheduled_us\tpresented_us\tshown_us\tmsc\tmode\ttarget_msc";
    // The extra column depends on the same test that take() hands to timingLine(), so header and
    // lines agree.
    out_ += displays_ > 1 ? "\tdisplay\n" : "\n";
}

void TimingLog::given(const GivenColor& color) {
    if (finished_) {
        return;
    }
    for (std::size_t display = 0; display < displays_; ++display) {
        LoggedColor line;
        line.serial = color.serial;
        line.display = display;
        line.flash = color.flash;
        line.scheduled = color.scheduled;
        line.given = color.given;
        line.mode = color.mode;
        if (color.targetMsc != nullptr) {
            // The array must hold a frame for each of the displays described.
            line.targetMsc = color.targetMsc[display];
        }
        pending_.push_back(line);
    }
    if (pending_.size() > MOST_UNWRITTEN) {
        // Too many lines are waiting, so the oldest is given up with what is known of it. It has
        // to be the front one: writeSettled() stops at the first unsettled line, and this one may
        // be holding back settled lines behind it.
        pending_.front().settled = true;
        writeSettled();
    }
}

void TimingLog::presented(std::uint64_t serial, HostTime at, bool reported) {
    for (LoggedColor& line : pending_) {
        // Matches the line of every display with this serial. A line already presented keeps its
        // first time, and one that no report will follow is settled at once.
        if (line.serial == serial && !line.settled && !line.presented) {
            line.presented = at;
            line.awaitsShown = reported;
            line.settled = !reported;
        }
    }
}

void TimingLog::replaced(std::uint64_t serial) {
    for (LoggedColor& line : pending_) {
        // A colour the host has already taken can no longer be replaced, so its line is left
        // alone.
        if (line.serial == serial && !line.settled && !line.presented) {
            line.mode = PresentMode::SKIP;
            line.settled = true;
        }
    }
}

void TimingLog::shown(const ShownReport& report) {
    const auto reported = std::find_if(pending_.begin(), pending_.end(), [&](const LoggedColor& c) {
        return c.serial == report.serial && c.display == report.display && !c.settled;
    });
    // A report for a line already settled or written is ignored.
    if (reported == pending_.end()) {
        return;
    }
    // Earlier lines of this display that were still waiting are settled without a shown time, or
    // they would hold up the queue. Those the host has not taken yet stay open.
    for (auto before = pending_.begin(); before != reported; ++before) {
        if (before->display == report.display && before->awaitsShown) {
            before->settled = true;
        }
    }
    reported->shown = report.shown;
    reported->msc = report.msc;
    reported->mode = report.mode;
    reported->settled = true;
}

void TimingLog::stopAwaitingShown() {
    for (LoggedColor& color : pending_) {
        // Only lines already presented with a report to come are settled; a colour the host has
        // not taken is still open to presented() or replaced().
        color.settled = color.settled || color.awaitsShown;
    }
}

bool TimingLog::awaitsShown() const {
    return std::any_of(pending_.begin(), pending_.end(),
                       [](const LoggedColor& c) { return c.awaitsShown && !c.settled; });
}

// Runs once for each line, in the order given, which the pairing of a flash with the rest after it
// relies on. Misses are counted on every display, the other figures on the first alone.
void TimingLog::take(const LoggedColor& color) {
    out_ += timingLine(color, displays_ > 1) + '\n';
    // A colour missed its frame when it was skipped or came after the frame
    // it was given.
    if (color.mode == PresentMode::SKIP ||
        (color.msc && color.targetMsc && *color.msc > *color.targetMsc)) {
        ++missed_;
    }
    if (color.display != 0) {
        return;
    }
    if (!color.flash) {
        // A flash at frame 100 and its rest at 103 add 3 frames. The counters are unsigned, so a
        // rest with a lower count than its flash is left out rather than wrapping to a huge
        // number. The reset keeps a second rest from counting the same flash again.
        if (lastFlashMsc_ && color.msc && *color.msc >= *lastFlashMsc_) {
            framesPerFlash_ += static_cast<double>(*color.msc - *lastFlashMsc_);
            ++framesCounted_;
        }
        lastFlashMsc_.reset();
        return;
    }
    ++flashes_;
    lastFlashMsc_ = color.msc;
    if (color.mode == PresentMode::SKIP) {
        ++skipped_;
    }
    const std::optional<HostTime> reached = color.shown ? color.shown : color.presented;
    // A single flash without a shown time turns this off for good, and the summary then names
    // "presented" as the source.
    lateFromShown_ = lateFromShown_ && color.shown.has_value();
    if (reached) {
        lateUs_.push_back(
            std::chrono::duration<double, std::micro>(*reached - color.scheduled).count());
    }
}

void TimingLog::writeSettled() {
    while (!pending_.empty() && pending_.front().settled) {
        take(pending_.front());
        pending_.pop_front();
    }
    // Runs even when no line was settled, because the header may still be waiting in out_.
    write(out_);
    out_.clear();
}

std::string TimingLog::finish() {
    if (finished_ || !fd_.valid()) {
        return {};
    }
    // Whatever is still open is written as it stands. This comes before the summary, whose figures
    // are complete only once take() has seen every line.
    for (LoggedColor& color : pending_) {
        color.settled = true;
    }
    writeSettled();
    if (described_) {
        write(summary());
    }
    finished_ = true;
    // An earlier write error is kept in preference to the one from closing, as it came first.
    if (const int error = fd_.close(); error != 0 && failure_ == 0) {
        failure_ = error;
    }
    return failure_ == 0
               ? std::string{}
               : "the timing log could not be written: " + std::string(std::strerror(failure_));
}

std::string TimingLog::summary() const {
    std::string line =
        "# summary\tflashes=" + std::to_string(flashes_) + "\tskipped=" + std::to_string(skipped_) +
        "\tmissed=" + std::to_string(missed_) + "\tleft_out_by_hold=" + std::to_string(leftOut_);
    line += "\tlate_from=";
    line += lateFromShown_ && !lateUs_.empty() ? "shown" : "presented";
    line += "\tlate_p50_us=" + percentile(lateUs_, 0.5) +
            "\tlate_p99_us=" + percentile(lateUs_, 0.99) + "\tframes_per_flash=";
    if (framesCounted_ > 0) {
        std::array<char, 32> text{};
        std::snprintf(text.data(), text.size(), "%.2f",
                      framesPerFlash_ / static_cast<double>(framesCounted_));
        line += text.data();
    } else {
        line += '-';
    }
    return line + '\n';
}

void TimingLog::write(std::string_view text) {
    // After the first failure nothing more is written; the text is dropped and finish() gives the
    // reason.
    if (!fd_.valid() || text.empty() || failure_ != 0) {
        return;
    }
    const WriteOutcome outcome = writeAll(fd_.get(), text, WAIT_FOR_ROOM_FOREVER);
    if (!outcome.complete(text)) {
        // A short write without an error number is recorded as a full disk, since failure_ must
        // not stay 0 to count as a failure.
        failure_ = outcome.error != 0 ? outcome.error : ENOSPC;
    }
}

}  // namespace vantorel
