#include "console/transcript.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "pc/cp437.hpp"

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
    std::size_t done = 0;
    while (done < utf8.size()) {
        const ssize_t n = ::write(fd_, utf8.data() + done, utf8.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // a closed pipe must not stop the strobe; the reader has gone
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace vantorel
