#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/flash_hold.hpp"
#include "console/frame_clock.hpp"
#include "console/timing_log.hpp"
#include "host/host.hpp"
#include "host/shown_report.hpp"

namespace vantorel {

// The presenting of a strobe run: which colour the screen shows when (the
// flash hold), the frame each colour is shown in where the host lets frames
// be chosen, and the timing log's record of every colour.
//
// Everything is prepared when the run starts, before its first colour is
// due: the host makes what it needs (buffers, connections, a first frame of
// each display), the frame clocks start from it. From then on:
// - each colour the model's background becomes is offered at the time the
//   schedule had it due; the hold decides whether and when it passes;
// - with frames chosen, a colour goes to the host a lead ahead of its time
//   (a refresh of the slowest display and a margin), naming for each display
//   the first frame to begin at or after that time, so a wake-up that is late
//   by less than the lead does not move the flash; the displays' reports of
//   each colour feed the frame clocks and the log;
// - without, a colour goes to the host at its time, as the host takes it.
// The lights show what the screen shows, when its frame begins.
class RunPresenter {
public:
    explicit RunPresenter(Host& host) : host_(host) {}

    void logTimingInto(TimingLog* log) { log_ = log; }

    // A run begins with `current` on the screen, each colour held `hold`.
    // Returns when the run's first colour is due: a lead from now.
    HostTime start(HostDuration hold, ColorNumber current);
    // No more colours: a rest held back is dropped, and the colour on the
    // screen is to keep its hold until stopAt().
    void endOffers();
    // When the run's last colour has had its hold on the screen.
    HostTime stopAt() const;
    // After stopAt(): every colour handed to the host has reached the
    // screen (or is given up after a few frames), and the log's lines are
    // written. Nothing the run queued can land on what comes next.
    void stop();
    bool running() const { return running_; }
    // How long before its time a colour goes to the host.
    HostDuration lead() const { return lead_; }

    // The model's background became `color`, due at `scheduled`.
    void offer(ColorNumber color, HostTime scheduled);
    // The whole picture was given to the host, with the model's background
    // `color`: the colour the hold let through goes back on when it is
    // another.
    void pictureGiven(ColorNumber color, HostTime scheduled);
    // When a wait that is to end at `end` must wake first: to hand over a
    // rest held back, or for a colour's frame to begin (the lights).
    HostTime wakeAt(HostTime end) const;
    // After every wait of the host at `now`.
    void serve(HostTime now);
    // The colour the hold let through last.
    ColorNumber passed() const { return hold_.passed(); }
    // The colour the screen shows now, for the lights.
    ColorNumber onScreen() const { return onScreen_; }
    // When the colour on the screen has had its hold: before then no change
    // offered can reach the screen. Nullopt when nothing is held.
    std::optional<HostTime> holdEnds() const { return hold_.holdEnds(); }
    // The log's settled lines are written while a wait has time to spare.
    void writeLogIfTime(HostTime wake);

private:
    // A colour handed to the host whose frame has not begun yet.
    struct OnTheWay {
        ColorNumber color = 0;
        HostTime at;
    };
    static constexpr std::size_t MOST_ON_THE_WAY = 8;

    void handOver(ColorNumber color, HostTime scheduled, HostTime at);
    std::uint64_t targetFrame(std::size_t d, HostTime scheduled, HostTime at) const;
    void notePresented();
    void takeReports();
    bool awaitsReports() const;
    void sendOnTheWay(ColorNumber color, HostTime at);
    void arrive(HostTime now);

    Host& host_;
    TimingLog* log_ = nullptr;
    FlashHold hold_;
    RunFrames frames_;
    std::array<FrameClock, MOST_FRAMED_DISPLAYS> clocks_{};
    std::array<std::uint64_t, MOST_FRAMED_DISPLAYS> reported_{};
    // The frames the colour handed over last was given.
    std::array<std::uint64_t, MOST_FRAMED_DISPLAYS> lastTargets_{};
    HostDuration lead_{};
    bool running_ = false;
    bool offering_ = false;
    ColorNumber lastOffered_ = 0;
    ColorNumber onScreen_ = 0;
    std::uint64_t serial_ = 0;
    // The colour given last while the host has not taken it, and when.
    std::optional<std::uint64_t> untaken_;
    HostTime untakenGiven_{};
    // The start of the last frame a colour was given.
    HostTime lastFrameAt_{};
    std::array<OnTheWay, MOST_ON_THE_WAY> onTheWay_{};
    std::size_t onTheWayCount_ = 0;
};

}  // namespace vantorel
