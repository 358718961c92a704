#include "console/transcript.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/cp437.hpp"
#include "platform/fd_io.hpp"

namespace vantorel {

void TranscriptWriter::write(std::string_view cp437Text) {
    if (fd_ < 0 || cp437Text.empty()) {
        return;
    }
    std::string utf8;
    utf8.reserve(cp437Text.size());
    for (const char c : cp437Text) {
        if (c == '\n') {
            utf8 += '\n';
        } else {
            appendUtf8(utf8, cp437ToUnicode(static_cast<std::uint8_t>(c)));
        }
    }
    // The strobe never waits for the reader: what a stream that does not
    // wait has no room for is dropped.
    const WriteOutcome outcome = writeAll(fd_, utf8, NEVER_WAIT_FOR_ROOM);
    if (!outcome.complete(utf8) && outcome.error != 0 && outcome.error != EAGAIN &&
        outcome.error != EWOULDBLOCK) {
        stop(outcome.error);
    }
}

void TranscriptWriter::stop(int err) {
    fd_ = -1;
    if (err == EPIPE) {
        return;
    }
    failure_ = err;
    std::fprintf(stderr, "vantorel: the transcript cannot be written to standard output: %s\n",
                 std::strerror(err));
}

}  // namespace vantorel
