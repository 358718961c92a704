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
};

ProcessFacts readProcessFacts();

}  // namespace vantorel
