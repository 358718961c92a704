#pragma once

namespace vantorel {

// How long a signal handler's write waits for room on a descriptor that does
// not wait: the process must still end promptly.
constexpr int SIGNAL_ROOM_WAIT_MS = 300;

// From inside the handler of `signalNumber`, with it still blocked: puts
// back its default action and raises it, so the process ends by that action
// as soon as the handler returns.
void endBySignalsDefault(int signalNumber);

}  // namespace vantorel
