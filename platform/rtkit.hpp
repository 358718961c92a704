#pragma once

#include <sys/types.h>

#include <optional>

namespace vantorel {

// Asks the desktop's real-time service (RealtimeKit, on the system bus) to
// make `thread` real-time at `priority` or at its own maximum when lower,
// setting the process's RLIMIT_RTTIME to what the service requires first.
// The priority granted; nullopt when there is no service, no bus, or no
// grant. Built without D-Bus it always answers nullopt.
std::optional<int> askRtkitForRealtime(pid_t thread, int priority);

}  // namespace vantorel
