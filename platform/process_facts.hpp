#pragma once

namespace vantorel {

// What the process was started with, looked at once at start-up: the host,
// the keys, the transcript and the ending all follow from it.
struct ProcessFacts {
    bool inputIsTerminal = true;
    bool outputIsTerminal = true;
    // A file, pipe or socket: its bytes are the keys, or it takes the
    // transcript. A terminal or /dev/null is neither.
    bool inputRedirected = false;
    bool outputRedirected = false;
    // Lines written to standard error then appear in a terminal.
    bool errorIsTerminal = false;
};

ProcessFacts readProcessFacts();

// Whether fd is redirected in the sense of the keyboard and ending rules: a
// regular file, a pipe or a socket. A terminal or another character device
// (the null device) is not.
bool isRedirected(int fd);

}  // namespace vantorel
