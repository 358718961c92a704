#include "host/terminal/terminal_restore.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/fd_io.hpp"
#include "platform/signals.hpp"

namespace vantorel {

namespace {

// Job control: a stop from outside (kill -TSTP, the shell's suspend), or a
// read or write of the terminal while in the background.
constexpr std::array<int, 3> STOP_SIGNALS = {SIGTSTP, SIGTTIN, SIGTTOU};

// Written only while every signal is blocked, read by the handlers. What
// gives the terminal back is the terminal's ending step; this is what a stop
// and a continue need besides.
struct Restore {
    int fd = -1;
    termios saved{};
    termios raw{};
    std::array<char, MAX_ENDING_BYTES> takeAgain{};
    std::size_t takeAgainLength = 0;
};
Restore restore;
volatile std::sig_atomic_t armed = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;

bool handlersInstalled = false;
std::array<struct sigaction, STOP_SIGNALS.size()> previousStopActions{};
struct sigaction previousContinueAction {};
struct sigaction previousResizeAction {};
sigset_t maskBeforeArming;
sigset_t waitMask;

void blockAllSignals(sigset_t& previous) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
}

// Whether the terminal is this process's to change. One that is not the
// controlling terminal has no job control: it always is.
bool inForeground(int fd) {
    const pid_t group = tcgetpgrp(fd);
    return group < 0 || group == getpgrp();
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

// Gives the terminal back as at the end of the run, stops, and takes it
// again when continued in the foreground; the holder redraws after that.
extern "C" void onStopSignal(int signalNumber) {
    const int savedErrno = errno;
    if (armed != 0 && inForeground(restore.fd)) {
        static_cast<void>(
            writeAll(restore.fd, endingBytes(EndingSlot::TERMINAL), SIGNAL_ROOM_WAIT_MS));
        tcsetattr(restore.fd, TCSADRAIN, &restore.saved);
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
    if (armed != 0 && !inForeground(restore.fd)) {
        stopUntilContinued(SIGTTOU);
    } else if (armed != 0) {
        tcsetattr(restore.fd, TCSADRAIN, &restore.raw);
        static_cast<void>(writeAll(restore.fd, {restore.takeAgain.data(), restore.takeAgainLength},
                                   SIGNAL_ROOM_WAIT_MS));
        continued = 1;
    }
    errno = savedErrno;
}

extern "C" void onResize(int /*signalNumber*/) {
    resized = 1;
}

void installHandlers() {
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigfillset(&stop.sa_mask);
    // A read or write cut short by the stop goes on after it.
    stop.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) {
        sigaction(STOP_SIGNALS.at(i), nullptr, &previousStopActions.at(i));
        // A signal the parent told us to ignore stays ignored.
        if (previousStopActions.at(i).sa_handler != SIG_IGN) {
            sigaction(STOP_SIGNALS.at(i), &stop, nullptr);
        }
    }
    struct sigaction resume {};
    resume.sa_handler = onContinue;
    sigfillset(&resume.sa_mask);
    resume.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &resume, &previousContinueAction);
    struct sigaction resize {};
    resize.sa_handler = onResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, &previousResizeAction);
    handlersInstalled = true;
}

void removeHandlers() {
    for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) {
        sigaction(STOP_SIGNALS.at(i), &previousStopActions.at(i), nullptr);
    }
    sigaction(SIGCONT, &previousContinueAction, nullptr);
    sigaction(SIGWINCH, &previousResizeAction, nullptr);
    handlersInstalled = false;
}

}  // namespace

bool armTerminalRestore(int fd, const termios& saved, const termios& raw, std::string_view bytes) {
    EndingStep giveBack;
    giveBack.fd = fd;
    giveBack.bytes = bytes;
    giveBack.terminalSettings = saved;
    giveBack.takenOn = StepTakenOn::EVERY_ENDING;
    if (!armEndingStep(EndingSlot::TERMINAL, giveBack)) {
        return false;
    }
    sigset_t previous;
    blockAllSignals(previous);
    restore.fd = fd;
    restore.saved = saved;
    restore.raw = raw;
    restore.takeAgainLength = 0;
    armed = 1;
    resized = 0;
    continued = 0;
    if (!handlersInstalled) {
        installHandlers();
        maskBeforeArming = previous;
    }
    // A resize is taken only while the host waits for input, so it never
    // cuts a write short.
    waitMask = maskBeforeArming;
    sigdelset(&waitMask, SIGWINCH);
    sigset_t running = maskBeforeArming;
    sigaddset(&running, SIGWINCH);
    pthread_sigmask(SIG_SETMASK, &running, nullptr);
    return true;
}

bool setTerminalRestoreBytes(std::string_view bytes) {
    return setEndingBytes(EndingSlot::TERMINAL, bytes);
}

bool setTerminalContinueBytes(std::string_view bytes) {
    if (bytes.size() > restore.takeAgain.size()) {
        return false;
    }
    sigset_t previous;
    blockAllSignals(previous);
    std::copy(bytes.begin(), bytes.end(), restore.takeAgain.begin());
    restore.takeAgainLength = bytes.size();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return true;
}

void restoreTerminalNow() {
    takeEndingStepNow(EndingSlot::TERMINAL);
    disarmTerminalRestore();
}

void disarmTerminalRestore() {
    disarmEndingStep(EndingSlot::TERMINAL);
    sigset_t previous;
    blockAllSignals(previous);
    armed = 0;
    if (handlersInstalled) {
        removeHandlers();
        previous = maskBeforeArming;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool takeResizeNotice() {
    if (resized == 0) {
        return false;
    }
    resized = 0;
    return true;
}

bool takeContinueNotice() {
    if (continued == 0) {
        return false;
    }
    continued = 0;
    return true;
}

const sigset_t* resizeWaitMask() {
    return &waitMask;
}

}  // namespace vantorel
