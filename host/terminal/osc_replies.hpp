#pragma once

// The terminal's answers to the host's colour queries (OSC 10 and 11).

#include <string_view>

#include "host/terminal/terminal_event.hpp"

namespace vantorel::key_decoding {

// The payload between "ESC ]" and its terminator: "10;rgb:RRRR/GGGG/BBBB" or
// "11;...", or the "rgba:" form with an alpha channel after; anything else
// means nothing here.
TerminalEvent operatingSystemEvent(std::string_view payload);

}  // namespace vantorel::key_decoding
