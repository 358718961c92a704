#include "console/transcript.hpp"

#include <string>

#include "pc/cp437.hpp"
#include "platform/fd_io.hpp"

namespace vantorel {

void TranscriptWriter::write(std::string_view cp437Text) const {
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
    // A closed pipe must not stop the strobe: what the reader did not take
    // is dropped.
    writeAll(fd_, utf8, NEVER_WAIT_FOR_ROOM);
}

}  // namespace vantorel
