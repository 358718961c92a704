#pragma once

#include <string>

namespace vantorel {

// The scheduling the thread that keeps the strobe's schedule obtained.
struct Scheduling {
    enum class Policy { OTHER, FIFO, RR };
    Policy policy = Policy::OTHER;
    int priority = 0;
    // Granted by the desktop's real-time service, not set by the process.
    bool byRtkit = false;
};

// The priority asked for: above every normal process and the desktop's
// ordinary real-time threads' floor, below audio servers and the kernel's.
constexpr int REALTIME_PRIORITY = 10;

// Gives the calling thread real-time priority where the system grants it:
// SCHED_FIFO at REALTIME_PRIORITY (as root, or with RLIMIT_RTPRIO high
// enough), else what the desktop's real-time service grants over D-Bus (a
// user in an active session), else nothing, silently. Threads and processes
// started from it afterwards get the normal policy again.
Scheduling takeRealtimePriority();

// The calling thread's scheduling as the kernel has it.
Scheduling currentScheduling();

// "fifo 10", "rr 10 (rtkit)", "other".
std::string schedulingText(const Scheduling& scheduling);

}  // namespace vantorel
