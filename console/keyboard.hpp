#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/display.hpp"
#include "console/item_scanner.hpp"
#include "console/key_feed.hpp"
#include "console/run_time_error.hpp"
#include "host/host.hpp"

namespace vantorel {

// The program's only way to read the user: one-key waits, key polling and
// prompted line input. Keys come from the host, which was made with their
// source: its own input, or a redirected standard input's bytes.
class KeyboardService {
public:
    KeyboardService(DisplayService& display, Host& host);

    std::string waitKey();
    std::string pollKey();
    // A poll that waits: the key, as pollKey gives it, or "" once `watch`
    // (KeyWait::watching) has come to its moment or its descriptors' input,
    // or ended early. The end of the input ends the program only where the
    // host's poll finds it.
    std::string watchKey(KeyWait watch);
    float promptNumber(std::string_view prompt);
    std::string promptText(std::string_view prompt);
    void beep();

    // For the common ending: drop what was typed ahead, then wait for one key
    // press (any key, not echoed). The end of input also ends the wait.
    void discardTypeAhead() { keys_.discardTypeAhead(); }
    void waitAnyKey();
    bool inputRedirected() const { return keys_.redirected(); }

    // What the line editor reads its keys from.
    KeyFeed& keys() { return keys_; }

private:
    // A key for waitKey and waitAnyKey: unrecognised extended keys dropped.
    std::optional<KeyPress> waitRecognisedKey();

    // A line that is one item of `kind`, asked again ("Redo from start")
    // until it is.
    ScannedItem promptItem(std::string_view prompt, ItemKind kind);
    std::string promptLine(std::string_view prompt);
    void redoFromStart(std::optional<ErrorNumber> error);

    DisplayService& display_;
    KeyFeed keys_;
};

}  // namespace vantorel
