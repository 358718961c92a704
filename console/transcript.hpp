#pragma once

#include <string_view>

namespace vantorel {

// Writes everything printed as UTF-8 text to a stream (standard output when
// it is not a terminal). A writer without a stream writes nothing.
class TranscriptWriter {
public:
    TranscriptWriter() = default;
    explicit TranscriptWriter(int fd) : fd_(fd) {}

    void write(std::string_view cp437Text);
    // A write failed for another reason than a reader that went away (a full
    // disk, an I/O error): the transcript is incomplete, which is no success.
    bool failed() const { return failure_ != 0; }

private:
    // The first failure stops the transcript: one line on standard error
    // says why, unless the reader only went away, which is an end like `yes |
    // head` has.
    void stop(int err);

    int fd_ = -1;
    int failure_ = 0;  // errno of the write that failed
};

}  // namespace vantorel
