#pragma once

#include <termios.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vantorel {

// Where a signal that ends the process comes from: sent from outside (kill,
// the terminal hanging up, the terminal's own Ctrl-C where it makes one a
// signal), or a fault of the process itself.
enum class SignalOrigin { SENT, FAULT };

struct EndingSignal {
    int number;
    SignalOrigin origin;
};

// Each ends the process by its own default action once the ending steps are
// taken, so the status the shell sees is 128 + the signal's number.
constexpr std::array<EndingSignal, 8> ENDING_SIGNALS = {{
    {SIGTERM, SignalOrigin::SENT},
    {SIGHUP, SignalOrigin::SENT},
    {SIGINT, SignalOrigin::SENT},
    {SIGQUIT, SignalOrigin::SENT},
    {SIGSEGV, SignalOrigin::FAULT},
    {SIGBUS, SignalOrigin::FAULT},
    {SIGFPE, SignalOrigin::FAULT},
    {SIGABRT, SignalOrigin::FAULT},
}};

// The steps an ending signal takes, one slot each, in the order they are
// taken: the lights go dark first, as a fixture left lit is seen by everyone
// in the room, and giving the terminal back may wait for the terminal.
enum class EndingSlot : std::size_t { LIGHTS, TERMINAL };
constexpr std::size_t ENDING_SLOT_COUNT = 2;

// The most bytes one slot holds.
constexpr std::size_t MAX_ENDING_BYTES = 16384;

// Which endings take a step.
enum class StepTakenOn {
    SENT_SIGNALS,
    // The signals sent, the faults and exit().
    EVERY_ENDING,
};

// One slot's step, prepared in advance, since a handler may only make
// async-signal-safe calls: `bytes` written to `fd`, then a wait of up to
// `answerWaitMs` for `fd` to turn readable (an answer telling the bytes were
// taken in), then `terminalSettings` given back to the terminal `fd` is.
struct EndingStep {
    int fd = -1;
    std::string_view bytes;
    int answerWaitMs = 0;
    std::optional<termios> terminalSettings;
    StepTakenOn takenOn = StepTakenOn::SENT_SIGNALS;
};

// Arms the slot with `step`, in place of what it held. The first slot armed
// installs the one handler of the ending signals; a signal the process was
// started ignoring (nohup, a background job) stays ignored. False, with
// nothing changed, when the bytes do not fit.
[[nodiscard]] bool armEndingStep(EndingSlot slot, const EndingStep& step);
// The bytes an armed slot writes from now on; false, with the old ones kept,
// when they do not fit.
[[nodiscard]] bool setEndingBytes(EndingSlot slot, std::string_view bytes);
// What the slot writes: for a handler of another signal that writes the same
// (a stop gives the terminal back as an ending does). Async-signal-safe.
std::string_view endingBytes(EndingSlot slot);
// Takes the slot's step now, as a signal would, and disarms it.
void takeEndingStepNow(EndingSlot slot);
// The slot takes no step any more. Once no slot is armed, the signals'
// actions are again those from before the first arming.
void disarmEndingStep(EndingSlot slot);
bool endingStepArmed(EndingSlot slot);

// How long a handler's write waits for room on a descriptor that does not
// wait: the process must still end promptly.
constexpr int SIGNAL_ROOM_WAIT_MS = 300;

// From inside the handler of `signalNumber`, with it still blocked: puts
// back its default action and raises it, so the process ends by that action
// as soon as the handler returns.
void endBySignalsDefault(int signalNumber);

}  // namespace vantorel
