#pragma once

#include <cstddef>

namespace vantorel {

// Writes all of `size` bytes with write() alone, so a signal handler may call
// it; gives up quietly on an error other than an interruption, and when a
// descriptor that does not wait has had no room for a while.
void writeAllFromSignal(int fd, const char* data, std::size_t size);

// From inside the handler of `signalNumber`, with it still blocked: puts
// back its default action and raises it, so the process ends by that action
// as soon as the handler returns.
void endBySignalsDefault(int signalNumber);

}  // namespace vantorel
