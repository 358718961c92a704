#pragma once

#include <cstddef>
#include <string_view>

#include "host/terminal/terminal_event.hpp"

namespace vantorel {

// How long an Esc waits for the rest of a sequence before it counts as the
// Esc key; terminals send a whole sequence in one write.
constexpr int ESC_TIMEOUT_MS = 50;
// Longest control sequence or string taken whole; beyond it the bytes read so
// far are dropped, so a runaway sequence cannot hold input back for ever.
constexpr std::size_t MAX_SEQUENCE_BYTES = 256;

// Decodes the first event in `pending`. `sinceFirstByteMs` is how long the
// oldest pending byte has waited. A sequence that is still unfinished at
// ESC_TIMEOUT_MS is settled: a lone Esc is the Esc key (27), Esc with one
// more byte is read as typed keys, a longer fragment is dropped, a cut UTF-8
// character is UNMAPPABLE. Every step either consumes bytes and gives an event,
// or consumes nothing and asks for more; at or past the timeout it asks for
// more only when `pending` is empty.
DecodeStep decodeTerminalInput(std::string_view pending, int sinceFirstByteMs,
                               const DecoderOptions& options);

}  // namespace vantorel
