// Feeds arbitrary terminal bytes to the key decoder in reads of random size
// at random times, as a host would, and checks that every step either makes
// progress or waits, that what it decodes does not depend on bytes that come
// later or on the time once a sequence is complete, and that the timeout
// settles everything left over.
//
// Input layout: byte 0 chooses the decoder options, byte 1 seeds the read
// sizes and times, the rest is the byte stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/terminal/terminal_keys.hpp"

namespace {

using vantorel::DecoderOptions;
using vantorel::DecodeStep;
using vantorel::ESC_TIMEOUT_MS;
using vantorel::KeyPress;
using vantorel::MAX_SEQUENCE_BYTES;
using vantorel::TerminalEvent;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::uint32_t nextRandom(std::uint32_t& state) {
    state = state * 1664525U + 1013904223U;
    return state >> 8;
}

bool sameStep(const DecodeStep& x, const DecodeStep& y) {
    return x.consumed == y.consumed && x.needMore == y.needMore && x.event == y.event;
}

void checkEvent(const TerminalEvent& event) {
    if (event.kind != TerminalEvent::Kind::KEY) {
        return;
    }
    switch (event.key.kind) {
        case KeyPress::Kind::CHARACTER:
            check(event.key.code != 0);
            break;
        case KeyPress::Kind::EXTENDED:
            // Codes the console does not know (Ctrl-Up 141) are the PC's
            // too; the keyboard service drops them.
            check(event.key.code != 0);
            break;
        case KeyPress::Kind::BREAK:
            check(event.key.code == 0);
            break;
    }
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    DecoderOptions options;
    options.kittyProtocol = (data[0] & 1U) != 0;
    options.linuxConsole = (data[0] & 2U) != 0;
    std::uint32_t random = data[1];
    const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);

    std::string pending;
    std::size_t arrived = 0;
    std::size_t steps = 0;
    while (arrived < input.size() || !pending.empty()) {
        const bool inputEnded = arrived == input.size();
        if (!inputEnded) {
            const std::size_t chunk = 1 + nextRandom(random) % 24;
            const std::size_t take =
                chunk < input.size() - arrived ? chunk : input.size() - arrived;
            pending.append(input.substr(arrived, take));
            arrived += take;
        }
        // Once the input has ended the oldest byte has waited out the timeout.
        const int sinceMs = inputEnded ? ESC_TIMEOUT_MS + static_cast<int>(nextRandom(random) % 500)
                                       : static_cast<int>(nextRandom(random) % 80);
        const bool timedOut = sinceMs >= ESC_TIMEOUT_MS;
        for (;;) {
            check(++steps <= 2 * size + 16);
            const DecodeStep step = vantorel::decodeTerminalInput(pending, sinceMs, options);
            if (step.needMore) {
                check(step.consumed == 0 && !step.event);
                check(!timedOut || pending.empty());
                break;
            }
            check(step.consumed > 0 && step.consumed <= pending.size());
            check(step.consumed <= MAX_SEQUENCE_BYTES);
            check(step.event.has_value());
            checkEvent(*step.event);
            if (!timedOut) {
                // More bytes or more waiting must not change a decided step.
                std::string longer = pending;
                longer.append(input.substr(arrived, 8));
                longer.push_back('\x1b');
                check(sameStep(vantorel::decodeTerminalInput(longer, sinceMs, options), step));
                check(sameStep(vantorel::decodeTerminalInput(pending, ESC_TIMEOUT_MS, options),
                               step));
            }
            pending.erase(0, step.consumed);
        }
    }
    return 0;
}
