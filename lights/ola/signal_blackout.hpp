#pragma once

#include <cstddef>
#include <string_view>

namespace vantorel {

// The longest message the handler can hold.
constexpr std::size_t MAX_BLACKOUT_BYTES = 8192;

// When SIGTERM, SIGHUP, SIGINT or SIGQUIT arrives, writes bytes prepared in
// advance (the frames that turn the lights off, and a question) to `fd` with
// async-signal-safe calls, waits a moment for the answer that tells they were
// taken in, then lets the action that was there before run:
// the terminal host's restore, a window library's quit event, or the
// default ending. Armed after the host is open, so it runs first.
void armSignalBlackout(int fd, std::string_view bytes);
// The lights are off by other means: the handler does nothing more.
void disarmSignalBlackout();

}  // namespace vantorel
