/*
 * Keeps what must be written and restored when the process ends in static slots, filled in advance
 * so that the handler needs no allocation or locks. Arming a slot fills it, sets its flag and,
 * when needed, installs the signal handler and an exit hook. Both go through the slots in order
 * and clear a flag before taking its step, so one arming is acted on once. Disarming the last slot
 * puts the earlier signal actions back. Slots change only while SignalsHeld blocks signals.
 */
#include "platform/signals.hpp"

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/fd_io.hpp"

namespace vantorel {

namespace {

constexpr std::size_t ALTERNATE_STACK_BYTES = std::size_t{64} * 1024;

// Written only while every signal is blocked, read by the handler.
struct Slot {
    int fd = -1;
    std::array<char, MAX_ENDING_BYTES> bytes{};
    std::size_t length = 0;
    int answerWaitMs = 0;
    bool setsTerminal = false;
    termios terminalSettings{};
    StepTakenOn takenOn = StepTakenOn::SENT_SIGNALS;
};
std::array<Slot, ENDING_SLOT_COUNT> slots;
std::array<volatile std::sig_atomic_t, ENDING_SLOT_COUNT> armed{};

bool handlerInstalled = false;
bool exitHookRegistered = false;
// Entry i belongs to ENDING_SIGNALS[i]; installHandler fills it and removeHandler puts it back.
std::array<struct sigaction, ENDING_SIGNALS.size()> previousActions{};
// A stack of its own, so that a stack overflow still takes the steps.
alignas(16) std::array<char, ALTERNATE_STACK_BYTES> alternateStack{};
bool ownAlternateStack = false;

Slot& slotOf(EndingSlot slot) {
    return slots.at(static_cast<std::size_t>(slot));
}

volatile std::sig_atomic_t& armedFlagOf(EndingSlot slot) {
    return armed.at(static_cast<std::size_t>(slot));
}

// Blocks every signal for as long as it lives.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    // Restores the mask it found rather than unblocking everything, so signals the caller had
    // blocked stay blocked.
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    SignalsHeld(SignalsHeld&&) = delete;
    SignalsHeld& operator=(SignalsHeld&&) = delete;

private:
    sigset_t previous_{};
};

// Async-signal-safe: write(), poll(), tcsetattr() and plain loads and stores.
void take(const Slot& slot) {
    // The result is dropped because the terminal settings must be given back even when the write
    // fails.
    static_cast<void>(writeAll(slot.fd, {slot.bytes.data(), slot.length}, SIGNAL_ROOM_WAIT_MS));
    if (slot.answerWaitMs > 0) {
        // This waits for the answer without reading it. TCSAFLUSH below then discards unread
        // input, so an answer that has arrived is not left for the next reader of the terminal.
        pollfd answer{slot.fd, POLLIN, 0};
        static_cast<void>(::poll(&answer, 1, slot.answerWaitMs));
    }
    if (slot.setsTerminal) {
        tcsetattr(slot.fd, TCSAFLUSH, &slot.terminalSettings);
    }
}

// Takes, in the slots' order, the armed steps this ending is for.
void takeArmedSteps(bool everyEndingOnly) {
    for (std::size_t i = 0; i < ENDING_SLOT_COUNT; ++i) {
        if (armed.at(i) == 0 ||
            (everyEndingOnly && slots.at(i).takenOn != StepTakenOn::EVERY_ENDING)) {
            continue;
        }
        armed.at(i) = 0;
        take(slots.at(i));
    }
}

bool isFault(int signalNumber) {
    return std::any_of(ENDING_SIGNALS.begin(), ENDING_SIGNALS.end(), [&](const EndingSignal& s) {
        return s.number == signalNumber && s.origin == SignalOrigin::FAULT;
    });
}

extern "C" void onEndingSignal(int signalNumber) {
    // The steps' system calls may change errno, which the interrupted code could be about to read.
    const int savedErrno = errno;
    takeArmedSteps(isFault(signalNumber));
    // A fault also ends the process by happening again.
    endBySignalsDefault(signalNumber);
    errno = savedErrno;
}

// An atexit hook cannot be withdrawn, so it stays registered after the last slot is disarmed and
// then finds nothing to take.
extern "C" void takeStepsAtExit() {
    const SignalsHeld held;
    takeArmedSteps(true);
}

void installHandler() {
    stack_t current{};
    // An alternate stack that is already set up is left in use; only one installed here is
    // switched off again in removeHandler.
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t own{};
        own.ss_sp = alternateStack.data();
        own.ss_size = alternateStack.size();
        ownAlternateStack = sigaltstack(&own, nullptr) == 0;
    }
    struct sigaction ending {};
    ending.sa_handler = onEndingSignal;
    // Blocking all signals while the handler runs keeps a second ending signal from starting the
    // steps in the middle of the first.
    sigfillset(&ending.sa_mask);
    ending.sa_flags = SA_ONSTACK;
    for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i) {
        sigaction(ENDING_SIGNALS.at(i).number, nullptr, &previousActions.at(i));
        if (previousActions.at(i).sa_handler != SIG_IGN) {
            sigaction(ENDING_SIGNALS.at(i).number, &ending, nullptr);
        }
    }
    handlerInstalled = true;
}

void removeHandler() {
    for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i) {
        sigaction(ENDING_SIGNALS.at(i).number, &previousActions.at(i), nullptr);
    }
    if (ownAlternateStack) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        ownAlternateStack = false;
    }
    handlerInstalled = false;
}

bool noSlotArmed() {
    return std::all_of(armed.begin(), armed.end(), [](std::sig_atomic_t a) { return a == 0; });
}

// The caller must have checked the size against MAX_ENDING_BYTES; nothing here stops a longer
// copy.
void copyInto(Slot& slot, std::string_view bytes) {
    std::copy(bytes.begin(), bytes.end(), slot.bytes.begin());
    slot.length = bytes.size();
}

}  // namespace

bool armEndingStep(EndingSlot slot, const EndingStep& step) {
    if (step.bytes.size() > MAX_ENDING_BYTES) {
        return false;
    }
    const SignalsHeld held;
    Slot& s = slotOf(slot);
    s.fd = step.fd;
    copyInto(s, step.bytes);
    s.answerWaitMs = step.answerWaitMs;
    s.setsTerminal = step.terminalSettings.has_value();
    s.terminalSettings = step.terminalSettings.value_or(termios{});
    s.takenOn = step.takenOn;
    // The flag goes up only after the slot is complete, because it is what makes the slot count
    // for the handler and the exit hook.
    armedFlagOf(slot) = 1;
    if (!handlerInstalled) {
        installHandler();
    }
    if (!exitHookRegistered) {
        // A failed registration leaves the flag false, so the next arming tries again.
        exitHookRegistered = std::atexit(takeStepsAtExit) == 0;
    }
    return true;
}

// Only the bytes and their length change; the descriptor, wait, terminal settings and armed flag
// stay as they are.
bool setEndingBytes(EndingSlot slot, std::string_view bytes) {
    if (bytes.size() > MAX_ENDING_BYTES) {
        return false;
    }
    const SignalsHeld held;
    copyInto(slotOf(slot), bytes);
    return true;
}

// The view points into the slot itself, so a later arming or setEndingBytes changes what it shows.
std::string_view endingBytes(EndingSlot slot) {
    const Slot& s = slotOf(slot);
    return {s.bytes.data(), s.length};
}

void takeEndingStepNow(EndingSlot slot) {
    {
        // With signals held, no handler on this thread can take the step halfway through. The flag
        // is cleared first, so a signal delivered when the hold ends finds this step already
        // taken; disarmEndingStep then makes its own hold.
        const SignalsHeld held;
        if (armedFlagOf(slot) != 0) {
            armedFlagOf(slot) = 0;
            take(slotOf(slot));
        }
    }
    disarmEndingStep(slot);
}

void disarmEndingStep(EndingSlot slot) {
    const SignalsHeld held;
    armedFlagOf(slot) = 0;
    if (handlerInstalled && noSlotArmed()) {
        removeHandler();
    }
}

bool endingStepArmed(EndingSlot slot) {
    return armedFlagOf(slot) != 0;
}

void endBySignalsDefault(int signalNumber) {
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    raise(signalNumber);
}

}  // namespace vantorel
