#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_input.hpp"
#include "host/key_source.hpp"
#include "host/shown_report.hpp"
#include "pc/screen_model.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// What every host of the closed set (host/choose_host.hpp) does, stated
// once: each member asserts it beside its class, so a host that misses an
// operation is refused by name there and not deep inside a dispatch. A host shows the display model
// and delivers keys; none decides what is on the screen.
template <typename H>
concept HostOperations = requires(H& host, const H& seen, const DisplayState& state, KeyWait wait,
                                  HostTime time, HostDuration watched, const RunColor& color,
                                  ScreenAtEnd atEnd) {
    // The host's name, and how it hands a colour on when the display cannot
    // say more (WRITE for a terminal; UNKNOWN elsewhere): for the timing log.
    { H::NAME } -> std::convertible_to<std::string_view>;
    { H::PRESENT_MODE } -> std::convertible_to<PresentMode>;
    // Show what the last display operation changed (state.changes).
    host.show(state);
    host.beep();
    // The next key of the host's own input; CLOSE when its window was closed
    // meanwhile. Not asked while its keys are redirected.
    { host.readKey(wait) } -> std::same_as<HostInput>;
    // The host's own events answered without waiting, while its keys come
    // from a redirected standard input; CLOSE when its window was closed.
    { host.idle() } -> std::same_as<HostInput>;
    // A watch (KeyWait::watching), for a program that waits on more than
    // keys: the next key of the host's own input, or NONE once the watch's
    // moment has come or one of its descriptors can be read, the host's own
    // events answered meanwhile; CLOSE when the window was closed. The host
    // waits on its input and those descriptors together, with no timer but
    // what its own events need (an Esc's timeout, a blink), so a program
    // with nothing coming is never woken. With its keys redirected, what is
    // typed into the host is passed over and only its events count.
    { host.watch(wait) } -> std::same_as<HostInput>;
    // Where its keys come from, settled when it was made.
    { host.keySource() } -> std::same_as<KeySource&>;
    // Drops what was typed ahead on the host's own input.
    host.discardTypeAhead();
    // The end of the program: the host gives back what it took.
    host.finish(state, atEnd);
    // Whether the picture is on a screen a person sees.
    { seen.showsScreen() } -> std::same_as<bool>;
    // The host's clock: the monotonic clock, or the memory host's own. Every
    // time of the program is read from it.
    { seen.now() } -> std::same_as<HostTime>;
    // How long a change may wait to be shown while the program keeps
    // drawing: one refresh of the display.
    { seen.refreshInterval() } -> std::same_as<HostDuration>;
    // Before a strobe run: the host makes ready whatever showing the run's
    // colours needs (connections, buffers, a first frame of each display),
    // so that nothing is made or asked of the display while they are timed,
    // and says whether each colour can be given the frame it is shown in.
    { host.prepareRun() } -> std::same_as<RunFrames>;
    // A colour of a strobe run: the picture as it stands with `color.color`
    // behind it (palette entry 0 and the ink of its set), shown as soon as
    // the display takes it, or at the frames it names where the host
    // targets frames; a display that is behind never holds up the schedule.
    host.showBackground(color);
    // When the colour given last reached the display (the present was
    // queued or began, the write returned); nullopt while it waits for the
    // display.
    { seen.presentedAt() } -> std::same_as<std::optional<HostTime>>;
    // Returns at `time`, having answered the host's own events and handed
    // the display a background it could not take before; the last `watched`
    // of it on the clock (sleepUntilPrecisely). CLOSE, at once, when the
    // window was closed.
    { host.waitUntil(time, watched) } -> std::same_as<HostInput>;
    // Whether the colour presented last will be reported (when it was
    // shown on each display, in which frame, how), and the reports that
    // came, oldest first; a host that cannot say never reports.
    { seen.reportsShown() } -> std::same_as<bool>;
    { host.takeShown() } -> std::same_as<std::optional<ShownReport>>;
    // Why the host's display went away under the program (a compositor
    // that ended), the line for standard error; nullopt while it is there.
    { seen.displayLost() } -> std::same_as<std::optional<std::string>>;
};

}  // namespace vantorel
