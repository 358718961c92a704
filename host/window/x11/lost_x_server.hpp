#pragma once

#include <cstdint>

namespace vantorel {

// An X server that goes away under the windows (killed, its connection
// broken) ends the program as every other ending does: the prepared ending
// steps (platform/signals: the lights' zeros, the terminal given back), one
// line on standard error, status 1. Xlib would otherwise call exit() from
// inside whatever call found the connection broken. Armed on the X
// connection of SDL's window `windowId` (Xlib's I/O error exit handler
// where libX11 has one, after its own handler's line; else the I/O error
// handler, with a line of the program's); nothing for a window elsewhere.
void endWhenXServerIsLost(std::uint32_t windowId);

}  // namespace vantorel
