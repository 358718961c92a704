#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/host/host_input.hpp"
#include "console/screen_model.hpp"

namespace vantorel {

// The host of the tests: shows nothing, takes its keys from a script and
// records what a user would have seen and heard.
class MemoryHost {
public:
    // Keys typed ahead, in order.
    void type(std::string_view characters);
    void press(KeyPress key);
    void press(std::initializer_list<KeyPress> keys);
    // The next `count` polls find no key (the user has not pressed it yet).
    void holdPolls(int count);
    // Keys after this point are typed after the program has paused, so a
    // discard of type-ahead does not reach them.
    void pause();

    // Benchmarks that print for ever keep no transcript.
    void keepTranscript(bool keep) { keepTranscript_ = keep; }

    // Host operations.
    void show(const DisplayState& state);
    void beep() { ++beeps_; }
    HostInput readKey(KeyWait wait);
    HostInput idle() { return HostInput::none(); }
    void discardTypeAhead();
    void finish(const DisplayState& state, ScreenAtEnd atEnd);

    int beeps() const { return beeps_; }
    int presents() const { return presents_; }
    const std::string& transcript() const { return transcript_; }
    bool finished() const { return finished_; }
    std::size_t keysLeft() const;
    // The picture as it stood when the program last waited for a key: what
    // the user was looking at, even after the run gave the screen back.
    const DisplayState& screenAtLastWait() const { return screenAtLastWait_; }

private:
    struct Step {
        enum class Kind { KEY, HOLD, PAUSE };
        Kind kind = Kind::KEY;
        KeyPress key{};
        int polls = 0;
    };
    std::deque<Step> script_;
    // The model the display last showed; the display outlives every key read.
    const DisplayState* shown_ = nullptr;
    DisplayState screenAtLastWait_;
    std::string transcript_;
    int beeps_ = 0;
    int presents_ = 0;
    bool finished_ = false;
    bool keepTranscript_ = true;
};

}  // namespace vantorel
