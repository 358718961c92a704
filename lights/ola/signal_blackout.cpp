#include "lights/ola/signal_blackout.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "lights/ola/ola_link.hpp"
#include "platform/signals.hpp"

namespace vantorel {

namespace {

// A signal must still end the process promptly when the server is slow.
constexpr int ANSWER_WAIT_MS = 300;

int blackoutFd = -1;

void closeConnection() {
    if (blackoutFd >= 0) {
        ::close(blackoutFd);
        blackoutFd = -1;
    }
}

}  // namespace

bool armSignalBlackout(const DmxServer& server, std::string_view bytes, std::string& why) {
    if (bytes.empty()) {
        why = "cannot prepare the frames that turn the lights off when a signal ends the program";
        return false;
    }
    disarmSignalBlackout();
    const int fd = connectToOlad(server, why);
    if (fd < 0) {
        return false;
    }
    // The handler's write never waits on a stopped olad for longer than the
    // bounded wait for room.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    EndingStep lightsOff;
    lightsOff.fd = fd;
    lightsOff.bytes = bytes;
    lightsOff.answerWaitMs = ANSWER_WAIT_MS;
    armEndingStep(EndingSlot::LIGHTS, lightsOff);
    blackoutFd = fd;
    return true;
}

void disarmSignalBlackout() {
    disarmEndingStep(EndingSlot::LIGHTS);
    closeConnection();
}

}  // namespace vantorel
