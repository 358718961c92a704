#pragma once

#include <string_view>

namespace vantorel {

// Writes everything printed as UTF-8 text to a stream (standard output when
// it is not a terminal). A writer without a stream writes nothing.
class TranscriptWriter {
public:
    TranscriptWriter() = default;
    explicit TranscriptWriter(int fd) : fd_(fd) {}

    void write(std::string_view cp437Text) const;

private:
    int fd_ = -1;
};

}  // namespace vantorel
