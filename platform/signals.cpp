#include "platform/signals.hpp"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "platform/fd_io.hpp"

namespace vantorel {

namespace {

constexpr std::size_t ALTERNATE_STACK_BYTES = std::size_t{64} * 1024;
// A handler that finds another one ending the process (a second signal, on
// another thread) leaves the steps to it, and ends the process itself only
// if that one has not within this time.
constexpr time_t OTHER_ENDING_WAIT_S = 2;

struct PreparedStep {
    int fd = -1;
    std::string bytes;
    int answerWaitMs = 0;
    std::optional<termios> terminalSettings;
};

struct ContinueStep {
    int fd = -1;
    termios raw{};
    std::string bytes;
};

// A slot is armed while it holds a step. Whoever exchanges a step out owns
// it, so each is taken once even when signals come to two threads at once:
// a handler takes it and the process ends (nothing is freed in a handler);
// anywhere else it is taken or dropped, and freed.
std::array<std::atomic<PreparedStep*>, ENDING_SLOT_COUNT> slots{};
std::atomic<ContinueStep*> jobControl{nullptr};
static_assert(std::atomic<PreparedStep*>::is_always_lock_free);
std::atomic<bool> endingUnderWay{false};
std::atomic<bool> resized{false};
std::atomic<bool> continued{false};

// Changed only outside the handlers.
int holders = 0;
std::array<struct sigaction, NSIG> actionsFound{};
std::array<bool, NSIG> replaced{};
bool exitHookRegistered = false;
// A stack of its own, so that a stack overflow still takes the steps.
alignas(16) std::array<char, ALTERNATE_STACK_BYTES> alternateStack{};
bool ownAlternateStack = false;
sigset_t maskBeforeJobControl;
sigset_t waitMask;

std::atomic<PreparedStep*>& slotOf(EndingSlot slot) {
    return slots.at(static_cast<std::size_t>(slot));
}

// Blocks every signal of this thread for as long as it lives.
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

// Whether the terminal is this process's to change. One that is not the
// controlling terminal has no job control: it always is.
bool inForeground(int fd) {
    const pid_t group = tcgetpgrp(fd);
    return group < 0 || group == getpgrp();
}

// Async-signal-safe from here to the handlers' end: fcntl(), write(),
// poll(), clock_gettime(), tcsetattr(), tcflush(), nanosleep(), sigaction(),
// raise() and atomic loads, stores and exchanges.
void takeStep(const PreparedStep& step) {
    static_cast<void>(writeWithin(step.fd, step.bytes, SIGNAL_ROOM_WAIT_MS));
    if (step.answerWaitMs > 0) {
        pollfd answer{step.fd, POLLIN, 0};
        static_cast<void>(::poll(&answer, 1, step.answerWaitMs));
    }
    if (step.terminalSettings) {
        // Not TCSAFLUSH, which waits until the terminal has read everything.
        tcsetattr(step.fd, TCSANOW, &*step.terminalSettings);
        tcflush(step.fd, TCIFLUSH);
    }
}

// A step a handler took out and uses without ending the process goes back,
// unless another was armed meanwhile.
template <typename Step>
void putBack(std::atomic<Step*>& slot, Step* step) {
    Step* empty = nullptr;
    slot.compare_exchange_strong(empty, step);
}

void endBySignalsDefault(int signalNumber) {
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    raise(signalNumber);
}

// Takes the steps, then puts back the signal's default action and raises it
// while it is still blocked, so that the process ends by that action as
// soon as the handler returns; a fault also ends it by happening again.
extern "C" void onEndingSignal(int signalNumber) {
    const int savedErrno = errno;
    if (endingUnderWay.exchange(true)) {
        timespec wait{OTHER_ENDING_WAIT_S, 0};
        while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
        }
    } else {
        for (std::atomic<PreparedStep*>& slot : slots) {
            if (const PreparedStep* step = slot.exchange(nullptr)) {
                takeStep(*step);
            }
        }
    }
    endBySignalsDefault(signalNumber);
    errno = savedErrno;
}

// Stops the process by the signal's default action, from inside its handler,
// and returns once it is continued.
void stopUntilContinued(int signalNumber) {
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction own {};
    sigaction(signalNumber, &stop, &own);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    raise(signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);  // the stop happens here
    pthread_sigmask(SIG_BLOCK, &only, nullptr);
    sigaction(signalNumber, &own, nullptr);
}

// Gives the terminal back as at the end of the program, stops, and takes it
// again when continued in the foreground; the holder redraws after that.
extern "C" void onStopSignal(int signalNumber) {
    const int savedErrno = errno;
    if (jobControl.load() != nullptr) {
        if (PreparedStep* terminal = slotOf(EndingSlot::TERMINAL).exchange(nullptr)) {
            if (inForeground(terminal->fd)) {
                static_cast<void>(writeWithin(terminal->fd, terminal->bytes, SIGNAL_ROOM_WAIT_MS));
                if (terminal->terminalSettings) {
                    tcsetattr(terminal->fd, TCSANOW, &*terminal->terminalSettings);
                }
            }
            putBack(slotOf(EndingSlot::TERMINAL), terminal);
        }
    }
    stopUntilContinued(signalNumber);
    errno = savedErrno;
}

// Every continue, after a stop of ours or a SIGSTOP, which no handler sees:
// the shell may have set the terminal its own way meanwhile. Continued in
// the background (bg), the terminal is the shell's until the job is brought
// to the foreground again (the next SIGCONT).
extern "C" void onContinue(int /*signalNumber*/) {
    const int savedErrno = errno;
    if (ContinueStep* job = jobControl.exchange(nullptr)) {
        const bool foreground = inForeground(job->fd);
        if (foreground) {
            tcsetattr(job->fd, TCSANOW, &job->raw);
            static_cast<void>(writeWithin(job->fd, job->bytes, SIGNAL_ROOM_WAIT_MS));
            continued.store(true);
        }
        putBack(jobControl, job);
        if (!foreground) {
            stopUntilContinued(SIGTTOU);
        }
    }
    errno = savedErrno;
}

extern "C" void onResize(int /*signalNumber*/) {
    resized.store(true);
}

extern "C" void takeStepsAtExit() {
    takeEveryEndingStep();
}

struct sigaction actionFor(SignalAction action) {
    struct sigaction own {};
    sigfillset(&own.sa_mask);
    switch (action) {
        case SignalAction::END:
            own.sa_handler = onEndingSignal;
            own.sa_flags = SA_ONSTACK;
            break;
        case SignalAction::STOP:
            own.sa_handler = onStopSignal;
            // A read or write cut short by the stop goes on after it.
            own.sa_flags = SA_RESTART;
            break;
        case SignalAction::CONTINUE:
            own.sa_handler = onContinue;
            own.sa_flags = SA_RESTART;
            break;
        case SignalAction::RESIZE:
            own.sa_handler = onResize;
            sigemptyset(&own.sa_mask);
            own.sa_flags = SA_RESTART;
            break;
        case SignalAction::IGNORE:
            own.sa_handler = SIG_IGN;
            break;
    }
    return own;
}

void installHandler(int signalNumber, SignalAction action) {
    struct sigaction found {};
    if (sigaction(signalNumber, nullptr, &found) != 0) {
        return;
    }
    // What the parent told us to ignore stays ignored; a continue and a
    // resize, which end nothing, are heard all the same.
    const bool ends = action == SignalAction::END || action == SignalAction::STOP;
    if (ends && found.sa_handler == SIG_IGN) {
        return;
    }
    const struct sigaction own = actionFor(action);
    if (sigaction(signalNumber, &own, nullptr) == 0) {
        actionsFound.at(signalNumber) = found;
        replaced.at(signalNumber) = true;
    }
}

void installTable() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t own{};
        own.ss_sp = alternateStack.data();
        own.ss_size = alternateStack.size();
        ownAlternateStack = sigaltstack(&own, nullptr) == 0;
    }
    for (const HandledSignal& handled : HANDLED_SIGNALS) {
        installHandler(handled.number, handled.action);
    }
    for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) {
        installHandler(realTime, SignalAction::END);
    }
    if (!exitHookRegistered) {
        exitHookRegistered = std::atexit(takeStepsAtExit) == 0;
    }
}

void restoreTable() {
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        if (replaced.at(signalNumber)) {
            sigaction(signalNumber, &actionsFound.at(signalNumber), nullptr);
            replaced.at(signalNumber) = false;
        }
    }
    if (ownAlternateStack) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        ownAlternateStack = false;
    }
}

// The table is installed while anything needs it: a SignalsTaken, an armed
// slot, the armed job control.
void hold() {
    if (holders++ == 0) {
        const SignalsHeld held;
        installTable();
    }
}

void release() {
    if (holders > 0 && --holders == 0) {
        const SignalsHeld held;
        restoreTable();
    }
}

// Changes what an armed step holds: a copy takes the place of the step, so
// that a handler sees the old one or the new one, whole.
template <typename Step, typename Change>
void replaceArmed(std::atomic<Step*>& slot, Change change) {
    const Step* current = slot.load();
    if (current == nullptr) {
        return;
    }
    auto replacement = std::make_unique<Step>(*current);
    change(*replacement);
    const std::unique_ptr<Step> old{slot.exchange(replacement.release())};
}

}  // namespace

SignalsTaken::SignalsTaken() {
    hold();
}

SignalsTaken::~SignalsTaken() {
    release();
}

void armEndingStep(EndingSlot slot, const EndingStep& step) {
    auto prepared = std::make_unique<PreparedStep>(
        PreparedStep{step.fd, std::string{step.bytes}, step.answerWaitMs, step.terminalSettings});
    const std::unique_ptr<PreparedStep> old{slotOf(slot).exchange(prepared.release())};
    if (!old) {
        hold();
    }
}

void setEndingBytes(EndingSlot slot, std::string_view bytes) {
    replaceArmed(slotOf(slot), [&](PreparedStep& step) { step.bytes.assign(bytes); });
}

void takeEndingStepNow(EndingSlot slot) {
    // A signal meanwhile waits for the step to be taken, then finds it gone.
    const SignalsHeld held;
    if (const std::unique_ptr<PreparedStep> step{slotOf(slot).exchange(nullptr)}) {
        takeStep(*step);
        release();
    }
}

void takeEveryEndingStep() {
    takeEndingStepNow(EndingSlot::LIGHTS);
    takeEndingStepNow(EndingSlot::TERMINAL);
}

void disarmEndingStep(EndingSlot slot) {
    if (const std::unique_ptr<PreparedStep> step{slotOf(slot).exchange(nullptr)}) {
        release();
    }
}

bool endingStepArmed(EndingSlot slot) {
    return slotOf(slot).load() != nullptr;
}

void armJobControl(int fd, const termios& raw, std::string_view bytes) {
    sigset_t previous;
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    auto job = std::make_unique<ContinueStep>(ContinueStep{fd, raw, std::string{bytes}});
    const std::unique_ptr<ContinueStep> old{jobControl.exchange(job.release())};
    if (!old) {
        hold();
        maskBeforeJobControl = previous;
    }
    resized.store(false);
    continued.store(false);
    // A resize is taken only while the host waits for input, so it never
    // cuts a write short.
    waitMask = maskBeforeJobControl;
    sigdelset(&waitMask, SIGWINCH);
    sigset_t running = maskBeforeJobControl;
    sigaddset(&running, SIGWINCH);
    pthread_sigmask(SIG_SETMASK, &running, nullptr);
}

void setContinueBytes(std::string_view bytes) {
    replaceArmed(jobControl, [&](ContinueStep& job) { job.bytes.assign(bytes); });
}

void disarmJobControl() {
    sigset_t previous;
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    if (const std::unique_ptr<ContinueStep> old{jobControl.exchange(nullptr)}) {
        release();
        previous = maskBeforeJobControl;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool takeResizeNotice() {
    return resized.exchange(false);
}

bool takeContinueNotice() {
    return continued.exchange(false);
}

const sigset_t* resizeWaitMask() {
    return &waitMask;
}

}  // namespace vantorel
