#pragma once

// What a terminal's control sequences (CSI, SS3) mean once framed: keys with
// their modifiers, and the replies to the host's queries.

#include <string_view>

#include "host/terminal/terminal_event.hpp"

namespace vantorel::key_decoding {

// `body` runs from after "ESC [" up to and including the final byte.
TerminalEvent controlSequenceEvent(std::string_view body, const DecoderOptions& options);
// `body` runs from after "ESC O" up to and including the final byte.
TerminalEvent singleShiftEvent(std::string_view body);

}  // namespace vantorel::key_decoding
