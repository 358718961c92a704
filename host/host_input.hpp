#pragma once

#include "pc/keys.hpp"

namespace vantorel {

enum class KeyWait { POLL, BLOCK };

// What a host delivers when asked for a key.
struct HostInput {
    enum class Kind { NONE, KEY, END_OF_INPUT, CLOSE };
    Kind kind = Kind::NONE;
    KeyPress key{};

    static HostInput none() { return {}; }
    static HostInput of(KeyPress key) { return {Kind::KEY, key}; }
    static HostInput endOfInput() { return {Kind::END_OF_INPUT, {}}; }
    static HostInput close() { return {Kind::CLOSE, {}}; }
};

}  // namespace vantorel
