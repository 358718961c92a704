#pragma once

#include <optional>
#include <string_view>

#include "host/choose_host.hpp"
#include "host/host_input.hpp"
#include "host/shown_report.hpp"
#include "pc/screen_model.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// What every host does, dispatched over the closed set the registry
// (host/choose_host.hpp) lists. Each shows the display model and delivers
// keys; none decides what is on the screen.

// Show what the last display operation changed (state.changes).
void hostShow(Host& host, const DisplayState& state);
void hostBeep(Host& host);
// The next key from where the host's keys come from (its own input or a
// redirected standard input); CLOSE when its window was closed meanwhile.
HostInput hostReadKey(Host& host, KeyWait wait);
// Drops what was typed ahead, on the host and in redirected input.
void hostDiscardTypeAhead(Host& host);
// Whether the host's keys are the bytes of a redirected standard input.
bool hostKeysRedirected(Host& host);
// Whether the host puts the picture on a screen a person sees.
bool hostShowsScreen(Host& host);
// Whether the picture is drawn in a terminal, where a line on standard error
// that is the same terminal would land on it.
bool hostDrawsInTerminal(const Host& host);
// The host's clock: the monotonic clock, or the memory host's own.
HostTime hostNow(Host& host);
// How long a change may wait to be shown while the program keeps drawing:
// one refresh of the display.
HostDuration hostRefreshInterval(Host& host);
// A phase of a strobe run: the picture as it stands with `background`
// behind it (palette entry 0 and the ink of its set), shown as soon as the
// display takes it; a terminal that is behind never holds up the schedule.
void hostShowBackground(Host& host, ColorNumber background);
// When the background given last reached the display (the present began,
// the write returned); nullopt while it waits for the display to take it.
std::optional<HostTime> hostPresentedAt(Host& host);
// Returns at `time`, having answered the host's own events and handed the
// display a background it could not take before. CLOSE, at once, when the
// window was closed.
HostInput hostWaitUntil(Host& host, HostTime time);
// From now on the host asks its display when each background reached the
// screen, where the display can say (a window on X11): for the timing log.
void hostWatchShown(Host& host);
// Whether the background presented last will be reported, and the reports
// that came, oldest first; a host that cannot say never reports.
bool hostReportsShown(const Host& host);
std::optional<ShownReport> hostTakeShown(Host& host);
// The host's name, and how it hands a colour on when the display cannot say
// more ("write" for a terminal; empty when unknown): for the timing log.
std::string_view hostName(const Host& host);
std::string_view hostPresentMode(const Host& host);
// The end of the run: the host gives back what it took.
void hostFinish(Host& host, const DisplayState& state, ScreenAtEnd atEnd);

}  // namespace vantorel
