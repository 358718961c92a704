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

namespace vantorel {

namespace {

// Lines kept before they are written even without a wait to spare.
constexpr std::size_t MOST_UNWRITTEN = 4096;

long long microseconds(HostTime at) {
    return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

std::string field(const std::optional<HostTime>& at) {
    return at ? std::to_string(microseconds(*at)) : std::string{};
}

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

std::string timingLine(const ShownColor& color) {
    std::string line = color.flash ? "flash" : "rest";
    line += '\t' + std::to_string(microseconds(color.scheduled));
    line += '\t' + field(color.presented);
    line += '\t' + field(color.shown);
    line += '\t' + (color.msc ? std::to_string(*color.msc) : std::string{});
    line += '\t';
    line += color.mode;
    return line;
}

std::optional<TimingLog> TimingLog::open(const std::string& path, std::string scheduling,
                                         const std::string& kept, Refusal& refusal) {
    FreshFile opened = openFileAnew(path, kept);
    switch (opened.outcome) {
        case FreshFileOutcome::OPENED:
            return TimingLog(opened.file.release(), std::move(scheduling));
        case FreshFileOutcome::NOT_A_FILE:
            refusal = {"the timing log " + path + " is not a regular file", true};
            break;
        case FreshFileOutcome::KEPT_FILE:
            refusal = {"the timing log " + path + " is the setup file " + kept, true};
            break;
        case FreshFileOutcome::FAILED:
            refusal = {"cannot write the timing log " + path + ": " + std::strerror(opened.error),
                       false};
            break;
    }
    return std::nullopt;
}

TimingLog::TimingLog(int fd, std::string scheduling)
    : fd_(fd), scheduling_(std::move(scheduling)) {}

TimingLog::TimingLog(TimingLog&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      scheduling_(std::move(other.scheduling_)),
      described_(other.described_),
      refresh_(other.refresh_),
      hold_(other.hold_),
      pending_(std::move(other.pending_)),
      out_(std::move(other.out_)),
      flashes_(other.flashes_),
      skipped_(other.skipped_),
      leftOut_(other.leftOut_),
      missedFrames_(other.missedFrames_),
      lastDue_(other.lastDue_),
      lastMsc_(other.lastMsc_),
      lateFromShown_(other.lateFromShown_),
      lateUs_(std::move(other.lateUs_)),
      lastFlashMsc_(other.lastFlashMsc_),
      framesPerFlash_(other.framesPerFlash_),
      framesCounted_(other.framesCounted_),
      failure_(other.failure_) {}

TimingLog::~TimingLog() {
    finish();
}

void TimingLog::describe(std::string_view host, HostDuration refresh, HostDuration hold) {
    if (described_ || fd_ < 0) {
        return;
    }
    described_ = true;
    refresh_ = refresh;
    hold_ = hold;
    const auto us = [](HostDuration d) {
        return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
    };
    out_ += "# host=" + std::string(host) + "\trefresh_us=" + us(refresh) +
            "\thold_us=" + us(hold) + "\tpolicy=" + scheduling_ + '\n';
    out_ += "kind\tscheduled_us\tpresented_us\tshown_us\tmsc\tmode\n";
}

void TimingLog::add(const ShownColor& color) {
    if (fd_ < 0) {
        return;
    }
    pending_.push_back(color);
    if (pending_.size() > MOST_UNWRITTEN) {
        pending_.front().settled = true;
        writeSettled();
    }
}

ShownColor* TimingLog::waitingForDisplay() {
    if (pending_.empty() || pending_.back().settled || pending_.back().presented) {
        return nullptr;
    }
    return &pending_.back();
}

void TimingLog::shown(const ShownReport& report) {
    const auto reported = std::find_if(pending_.begin(), pending_.end(), [&](const ShownColor& c) {
        return c.awaitsShown && !c.settled && c.presented == report.presented;
    });
    if (reported == pending_.end()) {
        return;
    }
    for (auto before = pending_.begin(); before != reported; ++before) {
        before->settled = before->settled || before->awaitsShown;
    }
    reported->shown = report.shown;
    reported->msc = report.msc;
    reported->mode = report.mode;
    reported->settled = true;
}

void TimingLog::stopAwaitingShown() {
    for (ShownColor& color : pending_) {
        color.settled = color.settled || color.awaitsShown;
    }
}

bool TimingLog::awaitsShown() const {
    return std::any_of(pending_.begin(), pending_.end(),
                       [](const ShownColor& c) { return c.awaitsShown && !c.settled; });
}

void TimingLog::take(const ShownColor& color) {
    out_ += timingLine(color) + '\n';
    countMissedFrame(color);
    if (!color.flash) {
        if (lastFlashMsc_ && color.msc && *color.msc >= *lastFlashMsc_) {
            framesPerFlash_ += static_cast<double>(*color.msc - *lastFlashMsc_);
            ++framesCounted_;
        }
        lastFlashMsc_.reset();
        return;
    }
    ++flashes_;
    lastFlashMsc_ = color.msc;
    if (color.mode == "skip") {
        ++skipped_;
    }
    const std::optional<HostTime> reached = color.shown ? color.shown : color.presented;
    lateFromShown_ = lateFromShown_ && color.shown.has_value();
    if (reached) {
        lateUs_.push_back(
            std::chrono::duration<double, std::micro>(*reached - color.scheduled).count());
    }
}

// A colour is due at its deadline, or when the colour before it has had its
// hold. From one colour's frame to the next, the display may take as many
// frames as begin between the two times it was due (a tenth of a frame
// spared for the clocks' rounding); more is a missed frame: the colour
// before stayed on the screen longer than it should. None is one too: the
// colour before was replaced before any frame showed it.
void TimingLog::countMissedFrame(const ShownColor& color) {
    if (color.mode == "skip") {
        return;  // never on the screen, and counted as skipped
    }
    if (!color.msc || refresh_ <= HostDuration::zero()) {
        lastDue_.reset();
        return;
    }
    HostTime due = color.scheduled;
    if (lastDue_) {
        due = std::max(due, *lastDue_ + hold_);
        const double frames = std::chrono::duration<double>(due - *lastDue_) /
                              std::chrono::duration<double>(refresh_);
        const auto allowed = std::max<std::uint64_t>(
            1, static_cast<std::uint64_t>(std::ceil(std::max(0.0, frames - 0.1))));
        if (*color.msc <= lastMsc_ || *color.msc > lastMsc_ + allowed) {
            ++missedFrames_;
        }
    }
    lastDue_ = due;
    lastMsc_ = *color.msc;
}

void TimingLog::writeSettled() {
    while (!pending_.empty() && pending_.front().settled) {
        take(pending_.front());
        pending_.pop_front();
    }
    write(out_);
    out_.clear();
}

std::string TimingLog::finish() {
    if (fd_ < 0) {
        return {};
    }
    for (ShownColor& color : pending_) {
        color.settled = true;
    }
    writeSettled();
    if (described_) {
        write(summary());
    }
    if (::close(fd_) != 0 && failure_ == 0) {
        failure_ = errno;
    }
    fd_ = -1;
    return failure_ == 0
               ? std::string{}
               : "the timing log could not be written: " + std::string(std::strerror(failure_));
}

std::string TimingLog::summary() const {
    std::string line = "# summary\tflashes=" + std::to_string(flashes_) +
                       "\tskipped=" + std::to_string(skipped_) +
                       "\tmissed=" + std::to_string(skipped_ + missedFrames_) +
                       "\tleft_out_by_hold=" + std::to_string(leftOut_);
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
    if (fd_ < 0 || text.empty() || failure_ != 0) {
        return;
    }
    const WriteOutcome outcome = writeAll(fd_, text, WAIT_FOR_ROOM_FOREVER);
    if (!outcome.complete(text)) {
        failure_ = outcome.error != 0 ? outcome.error : ENOSPC;
    }
}

}  // namespace vantorel
