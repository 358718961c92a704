#pragma once

#include <optional>

#include "console/display.hpp"
#include "host/host.hpp"

namespace vantorel {

// Extended keys outside the PC set are dropped as if never pressed.
bool isDropped(KeyPress key);

// The keys as the host delivers them, one held back first: what the keyboard
// service and the line editor both read. Every read is a wait of the
// program: the screen catches up, lights found gone end the program, and lights
// that need their frames again get them while it waits.
class KeyFeed {
public:
    KeyFeed(DisplayService& display, Host& host) : display_(display), host_(host) {}

    // The next input, the one held back first.
    HostInput next(KeyWait wait);
    // The next input with the keys the line editor never sees passed over.
    HostInput nextLineInput(KeyWait wait);
    // An input looked at too early, to be delivered next.
    void holdBack(const HostInput& input);
    // Drops what was typed ahead; a window closed meanwhile stays closed.
    void discardTypeAhead();
    bool redirected() const { return hostKeysRedirected(host_); }
    void beep() { hostBeep(host_); }

private:
    HostInput waitKeepingLightsAlive();

    DisplayService& display_;
    Host& host_;
    // The pending key: seen by a poll but not yet delivered.
    std::optional<HostInput> pending_;
};

}  // namespace vantorel
