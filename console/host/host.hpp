#pragma once

#include <variant>

#include "console/host/host_input.hpp"
#include "console/host/memory_host.hpp"
#include "console/host/no_screen_host.hpp"
#include "console/host/terminal_host.hpp"
#ifdef VANTOREL_HAVE_SDL
#include "console/host/window_host.hpp"
#endif
#include "console/screen_model.hpp"

namespace vantorel {

// The closed set of hosts. Each shows the display model and delivers keys;
// none decides what is on the screen.
using Host = std::variant<MemoryHost, NoScreenHost, TerminalHost
#ifdef VANTOREL_HAVE_SDL
                          ,
                          WindowHost
#endif
                          >;

// Show what the last display operation changed (state.changes).
void hostShow(Host& host, const DisplayState& state);
void hostBeep(Host& host);
HostInput hostReadKey(Host& host, KeyWait wait);
// Lets a host that has its own events (a window) handle them while the keys
// come from elsewhere.
HostInput hostIdle(Host& host);
void hostDiscardTypeAhead(Host& host);
// The end of the run: the host gives back what it took.
void hostFinish(Host& host, const DisplayState& state, ScreenAtEnd atEnd);

}  // namespace vantorel
