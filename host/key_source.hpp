#pragma once

#include <optional>

#include "host/stdin_keys.hpp"

namespace vantorel {

// Where a host's keys come from, settled when the host is made: its own
// input (its terminal, its window, a test's script), or the bytes of a
// redirected standard input, each one a key. The host's own events (a
// window being closed) count either way.
class KeySource {
public:
    KeySource() = default;
    explicit KeySource(const StdinKeys& redirected) : redirected_(redirected) {}

    bool isRedirected() const { return redirected_.has_value(); }
    // The redirected bytes; null when the keys are the host's own.
    StdinKeys* redirectedKeys() { return redirected_ ? &*redirected_ : nullptr; }

private:
    std::optional<StdinKeys> redirected_;
};

}  // namespace vantorel
