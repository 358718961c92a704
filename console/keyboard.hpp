#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/display.hpp"
#include "console/host/host.hpp"
#include "console/host/stdin_keys.hpp"
#include "console/run_time_error.hpp"

namespace vantorel {

class LineBuffer;
class LineView;

// The program's only way to read the user: one-key waits, key polling and
// prompted line input. Keys come from the host, or from standard input's
// bytes when it is redirected.
class KeyboardService {
public:
    KeyboardService(DisplayService& display, Host& host, std::optional<StdinKeys> stdinKeys = {});

    std::string waitKey();
    std::string pollKey();
    float promptNumber(std::string_view prompt);
    std::string promptText(std::string_view prompt);
    void beep();

    // For the common ending: drop what was typed ahead, then wait for one key
    // press (any key, not echoed). The end of input also ends the wait.
    void discardTypeAhead();
    void waitAnyKey();
    bool inputRedirected() const { return stdinKeys_.has_value(); }

private:
    // The next input from wherever keys come from, the key held back by the
    // line editor's look-ahead first.
    HostInput nextInput(KeyWait wait);
    HostInput readStdin(KeyWait wait);
    // A key for waitKey and waitAnyKey: unrecognised extended keys dropped.
    std::optional<KeyPress> waitRecognisedKey();

    std::string promptLine(std::string_view prompt);
    void redoFromStart(std::optional<ErrorNumber> error);
    std::string readLine();
    KeyPress nextEditorKey(LineView& view, const LineBuffer& line);
    std::string collectBatch(KeyPress first);
    void leaveLine(LineView& view, const LineBuffer& line);
    [[noreturn]] void breakProgram(LineView& view, const LineBuffer& line);

    DisplayService& display_;
    Host& host_;
    std::optional<StdinKeys> stdinKeys_;
    // The pending key: seen by a poll but not yet delivered.
    std::optional<HostInput> pending_;
};

}  // namespace vantorel
