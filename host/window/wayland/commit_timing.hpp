#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/shown_report.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// When to commit a picture so that the compositor shows it in a chosen
// frame. Wayland has no request for "this frame" (no commit-timing
// protocol here): a compositor takes what was committed when it draws its
// next frame, some time before that frame begins, and says so to the
// client by the frame callback it sends as it draws. So a commit is shown
// in frame m when it comes after the compositor drew frame m - 1 and before
// it draws frame m; this unit finds the middle of that span.
// - Frames are predicted from the compositor's presentation feedback: the
//   last frame it reported with its counter (msc) and its refresh.
// - How long before a frame begins the compositor draws it (weston: 7 ms;
//   sway, which draws as the frame before begins: nearly a refresh) is
//   learnt by pairing each commit's frame callback with the frame its
//   feedback names: the median of the last few, which a frame the display
//   missed or a late wake-up moves little.
// - Before any pair is seen, half a refresh: a commit at the start of the
//   frame before the one chosen.
class CommitTiming {
public:
    // A frame the compositor reported: its counter, when it began, and the
    // refresh it gave (zero: the one known before stays). A frame with no
    // counter (msc 0: a compositor without one) or one not after the last
    // is passed over.
    void frameShown(FrameMark frame, HostDuration refresh);
    // A commit's frame callback came at `callbackAt`, and the commit was
    // shown in `frame`.
    void drawSeen(HostTime callbackAt, FrameMark frame);

    // The last frame reported with a counter; nullopt before one.
    const std::optional<FrameMark>& lastFrame() const { return last_; }
    HostDuration refresh() const { return refresh_; }
    // When frame `msc` begins, as predicted from the last frame.
    HostTime frameStart(std::uint64_t msc) const;
    // When to commit for frame `msc` (the time may be past: commit at once).
    HostTime commitAt(std::uint64_t msc) const;
    // How long before a frame begins the compositor draws it.
    HostDuration drawLead() const;

private:
    static constexpr std::size_t SAMPLES = 8;
    std::optional<FrameMark> last_;
    HostDuration refresh_{};
    std::array<HostDuration, SAMPLES> leads_{};
    std::size_t leadCount_ = 0;
    std::size_t nextLead_ = 0;
};

}  // namespace vantorel
