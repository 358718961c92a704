#pragma once

#include <string>
#include <string_view>

#include "lights/dmx_frame.hpp"

namespace vantorel {

// Arms the lights' ending step (platform/signals): when a signal, exit() or
// a lost display ends the process, `bytes` (the frames that turn the lights
// off, and a question) go to olad on a connection opened now for them alone,
// so the handler never writes into the middle of a message on the program's own
// connection; the handler then waits a moment for the answer that tells
// they were taken in. False, with the reason in `why`, when olad cannot be
// reached again or there are no bytes (they could not be prepared).
[[nodiscard]] bool armSignalBlackout(const DmxServer& server, std::string_view bytes,
                                     std::string& why);
// The lights are off by other means: the step is disarmed and its
// connection closed.
void disarmSignalBlackout();

}  // namespace vantorel
