#pragma once

#include <termios.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vantorel {

// What the program does when a signal comes.
enum class SignalAction {
    // The ending steps, then the signal's own default action, so the shell
    // sees 128 + its number (and a core is dumped where the signal dumps one).
    END,
    // The terminal given back, then the stop; taken again when continued.
    STOP,
    CONTINUE,
    // Noted for the terminal's host, which draws everything at the new size.
    RESIZE,
    // A reader that goes away must not end the strobe in the middle of a
    // write: the write fails instead, so the transcript just stops, and a
    // lost connection to olad is found by the failing write.
    IGNORE,
};

struct HandledSignal {
    int number;
    SignalAction action;
};

// The one table every handler of the program is installed from. Every
// signal whose default action ends the process is here, sent from outside
// or a fault of the process itself; the real-time signals end it too, all of
// SIGRTMIN to SIGRTMAX, which are no constants. A signal the program was
// started ignoring (nohup, a background job) stays ignored.
constexpr auto HANDLED_SIGNALS = std::to_array<HandledSignal>({
    {SIGHUP, SignalAction::END},       {SIGINT, SignalAction::END},
    {SIGQUIT, SignalAction::END},      {SIGILL, SignalAction::END},
    {SIGTRAP, SignalAction::END},      {SIGABRT, SignalAction::END},
    {SIGBUS, SignalAction::END},       {SIGFPE, SignalAction::END},
    {SIGUSR1, SignalAction::END},      {SIGSEGV, SignalAction::END},
    {SIGUSR2, SignalAction::END},      {SIGALRM, SignalAction::END},
    {SIGTERM, SignalAction::END},      {SIGSTKFLT, SignalAction::END},
    {SIGXCPU, SignalAction::END},      {SIGXFSZ, SignalAction::END},
    {SIGVTALRM, SignalAction::END},    {SIGPROF, SignalAction::END},
    {SIGIO, SignalAction::END},        {SIGPWR, SignalAction::END},
    {SIGSYS, SignalAction::END},       {SIGTSTP, SignalAction::STOP},
    {SIGTTIN, SignalAction::STOP},     {SIGTTOU, SignalAction::STOP},
    {SIGCONT, SignalAction::CONTINUE}, {SIGWINCH, SignalAction::RESIZE},
    {SIGPIPE, SignalAction::IGNORE},
});

// Installs the table's handlers for as long as it lives, and puts back the
// actions it found when it goes. Without one, the handlers are installed
// while an ending step or the terminal's job control is armed.
class SignalsTaken {
public:
    SignalsTaken();
    ~SignalsTaken();
    SignalsTaken(const SignalsTaken&) = delete;
    SignalsTaken& operator=(const SignalsTaken&) = delete;
    SignalsTaken(SignalsTaken&&) = delete;
    SignalsTaken& operator=(SignalsTaken&&) = delete;
};

// The steps every ending takes, one slot each, in the order they are taken:
// the lights go dark first, as a fixture left lit is seen by everyone in the
// room, and giving the terminal back may wait for the terminal. Every
// ending: a signal of the table that ends the process, exit() (from a
// library too) and a lost display (takeEveryEndingStep()).
enum class EndingSlot : std::size_t { LIGHTS, TERMINAL };
constexpr std::size_t ENDING_SLOT_COUNT = 2;

// How long a step waits, in all, for room to write its bytes: the process
// must end promptly even when no one reads them.
constexpr int SIGNAL_ROOM_WAIT_MS = 300;

// One slot's step, prepared in advance, since a handler may only make
// async-signal-safe calls: `bytes` written to `fd` as far as it takes them
// within SIGNAL_ROOM_WAIT_MS, then a wait of up to `answerWaitMs` for `fd` to
// turn readable (an answer telling the bytes were taken in), then
// `terminalSettings` given back to the terminal `fd` is, its type-ahead
// dropped.
struct EndingStep {
    int fd = -1;
    std::string_view bytes;
    int answerWaitMs = 0;
    std::optional<termios> terminalSettings;
};

// Arms the slot with `step`, in place of what it held; the bytes are copied.
void armEndingStep(EndingSlot slot, const EndingStep& step);
// The bytes an armed slot writes from now on.
void setEndingBytes(EndingSlot slot, std::string_view bytes);
// Takes the slot's step now, as a signal would, and disarms it.
void takeEndingStepNow(EndingSlot slot);
// Takes every armed step now, in the slots' order: for an ending no signal
// tells of, such as a lost display.
void takeEveryEndingStep();
// The slot takes no step any more.
void disarmEndingStep(EndingSlot slot);
bool endingStepArmed(EndingSlot slot);

// The terminal's part in job control, on `fd`, while armed: a stop (SIGTSTP,
// SIGTTIN, SIGTTOU) takes the terminal's ending step, which stays armed,
// before the process stops; continued in the foreground, `raw` is put back
// and `bytes` written, and takeContinueNotice() tells the holder to draw
// everything again; continued in the background, it stops again until it is
// brought to the foreground. SIGWINCH is kept blocked, in the thread that
// arms, outside the waits that use resizeWaitMask(), so a resize never cuts
// a write short.
void armJobControl(int fd, const termios& raw, std::string_view bytes);
void setContinueBytes(std::string_view bytes);
void disarmJobControl();
// Whether the terminal was resized, or taken again after a stop, since the
// last call.
bool takeResizeNotice();
bool takeContinueNotice();
// The signal mask to wait for input with: the one in force, SIGWINCH let in.
const sigset_t* resizeWaitMask();

}  // namespace vantorel
