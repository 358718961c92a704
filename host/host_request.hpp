#pragma once

// What the user asked of the host, apart from the hosts themselves: the
// command line fills it in, the registry (host/choose_host.hpp) acts on it.

#include <vector>

namespace vantorel {

// Where the user asked for the strobe: wherever the machine offers, in a
// window, or in the terminal.
enum class HostChoice { AUTOMATIC, WINDOW, TERMINAL };

struct HostRequest {
    HostChoice choice = HostChoice::AUTOMATIC;
    // The desktop's displays the window shows on, numbered from 1 as
    // --list-displays numbers them, in the order given; empty for all.
    std::vector<int> displays;
    // Whether the program reads keys at all (a follower does not, and so
    // runs on a compositor without a seat).
    bool keysNeeded = true;
};

}  // namespace vantorel
