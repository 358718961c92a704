/*
 * Restores the signal's default action before raising it, so the raise ends the process instead of
 * re-entering the handler.
 */
#include "platform/signal_safe.hpp"

#include <csignal>

namespace vantorel {

void endBySignalsDefault(int signalNumber) {
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    raise(signalNumber);
}

}  // namespace vantorel
