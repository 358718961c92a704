#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/choose_host.hpp"
#include "host/host_input.hpp"
#include "host/shown_report.hpp"
#include "pc/screen_model.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// The host operations of the closed set the registry (host/choose_host.hpp)
// lists, each dispatched to the member of the same name; what each does is
// said once, at HostOperations (host/host_operations.hpp). A few add what
// every host shares: the redirected standard input's keys.

void hostShow(Host& host, const DisplayState& state);
void hostBeep(Host& host);
// From the redirected standard input when the host's keys are its bytes,
// with the host's own events answered meanwhile; a watch is the host's
// watch, with that input's descriptor watched too.
HostInput hostReadKey(Host& host, KeyWait wait);
// On the host and in the redirected input.
void hostDiscardTypeAhead(Host& host);
// Whether the host's keys are the bytes of a redirected standard input.
bool hostKeysRedirected(Host& host);
bool hostShowsScreen(Host& host);
// Whether the picture is drawn in a terminal, where a line on standard error
// that is the same terminal would land on it.
bool hostDrawsInTerminal(const Host& host);
HostTime hostNow(const Host& host);
HostDuration hostRefreshInterval(Host& host);
RunFrames hostPrepareRun(Host& host);
void hostShowBackground(Host& host, const RunColor& color);
std::optional<HostTime> hostPresentedAt(Host& host);
HostInput hostWaitUntil(Host& host, HostTime time, HostDuration watched);
bool hostReportsShown(const Host& host);
std::optional<ShownReport> hostTakeShown(Host& host);
std::string_view hostName(const Host& host);
PresentMode hostPresentMode(const Host& host);
std::optional<std::string> hostDisplayLost(const Host& host);
void hostFinish(Host& host, const DisplayState& state, ScreenAtEnd atEnd);

}  // namespace vantorel
