/*
 * Tries for SCHED_FIFO directly, then through rtkit, and reports what the kernel says afterwards,
 * not what was asked for.
 */
#include "platform/realtime.hpp"

#include <sched.h>
#include <unistd.h>

#include "platform/rtkit.hpp"

namespace vantorel {

namespace {

bool setFifo(int priority) {
    sched_param parameter{};
    parameter.sched_priority = priority;
    // Linux applies this to the calling thread alone.
    return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &parameter) == 0;
}

}  // namespace

Scheduling currentScheduling() {
    Scheduling now;
    // The kernel returns the reset-on-fork flag together with the policy, so it is masked off
    // before comparing. A failed call's -1 matches neither real-time policy and ends as OTHER.
    const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    sched_param parameter{};
    if (sched_getparam(0, &parameter) == 0) {
        now.priority = parameter.sched_priority;
    }
    if (policy == SCHED_FIFO) {
        now.policy = Scheduling::Policy::FIFO;
    } else if (policy == SCHED_RR) {
        now.policy = Scheduling::Policy::RR;
    } else {
        now.priority = 0;
    }
    return now;
}

Scheduling takeRealtimePriority() {
    if (setFifo(REALTIME_PRIORITY)) {
        return currentScheduling();
    }
    // Scheduling belongs to a single thread, hence gettid() and not the process id.
    if (askRtkitForRealtime(gettid(), REALTIME_PRIORITY)) {
        Scheduling granted = currentScheduling();
        // Credited to rtkit only if the thread now really has a real-time policy.
        granted.byRtkit = granted.policy != Scheduling::Policy::OTHER;
        return granted;
    }
    return currentScheduling();
}

std::string schedulingText(const Scheduling& scheduling) {
    switch (scheduling.policy) {
        case Scheduling::Policy::FIFO:
        case Scheduling::Policy::RR: {
            // FIFO at 10 obtained through rtkit reads "fifo 10 (rtkit)".
            std::string text = scheduling.policy == Scheduling::Policy::FIFO ? "fifo " : "rr ";
            text += std::to_string(scheduling.priority);
            return scheduling.byRtkit ? text + " (rtkit)" : text;
        }
        case Scheduling::Policy::OTHER:
            break;
    }
    return "other";
}

}  // namespace vantorel
