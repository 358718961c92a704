#pragma once

#include <string_view>

namespace vantorel::testing {

// A pipe whose read end stands in for a redirected standard input; the test
// writes the keys and closes the write end for the end of input.
class Pipe {
public:
    Pipe();
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    Pipe(Pipe&&) = delete;
    Pipe& operator=(Pipe&&) = delete;

    int readEnd() const { return read_; }
    void write(std::string_view bytes) const;
    void closeWriteEnd();

private:
    int read_ = -1;
    int write_ = -1;
};

}  // namespace vantorel::testing
