#pragma once

#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_input.hpp"
#include "host/host_operations.hpp"
#include "host/key_source.hpp"
#include "host/shown_report.hpp"
#include "pc/screen_model.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// The host of the tests: shows nothing, takes its keys from a script and
// records what a user would have seen and heard. Its time is its own: a wait
// takes no time at all and only records what was on the screen for how
// long, so a test runs a 60 s strobe cycle at once. That clock stays here,
// not in the tests, because the set of hosts is closed and the tests run the
// real step clock on this host.
class MemoryHost {
public:
    MemoryHost() = default;
    explicit MemoryHost(const KeySource& keys) : keySource_(keys) {}

    // One wait of the step clock: the background shown during it, how long.
    struct Wait {
        ColorNumber background = 0;
        HostDuration length{};
        friend bool operator==(const Wait&, const Wait&) = default;
    };

    // Keys typed ahead, in order.
    void type(std::string_view characters);
    void press(KeyPress key);
    void press(std::initializer_list<KeyPress> keys);
    // The next `count` polls find no key (the user has not pressed it yet).
    void holdPolls(int count);
    // Keys after this point are typed after the program has paused, so a
    // discard of type-ahead does not reach them.
    void pause();

    // Shows every change at once, so a test reads what each operation did;
    // given a refresh interval it is shown as a display's would be, at the
    // program's waits.
    void refreshEvery(HostDuration interval) { refresh_ = interval; }

    // Displays whose frames a run's colours are given: display d's frame k
    // begins at k * frames[d]; each colour is reported shown at the frame
    // it was given, copied, or at the next frame to begin when that one has
    // begun already; every `lateEvery`-th colour (none with 0) a frame late.
    void targetFrames(std::vector<HostDuration> frames, int lateEvery = 0) {
        frames_ = std::move(frames);
        lateEvery_ = lateEvery;
    }
    // A display whose reports never come.
    void withholdReports() { withholdReports_ = true; }

    // Benchmarks run on the monotonic clock: waits then take their time.
    void keepRealTime() { realTime_ = true; }

    // Benchmarks that print for ever keep no transcript.
    void keepTranscript(bool keep) { keepTranscript_ = keep; }

    // The operations of HostOperations (host/host_operations.hpp).
    static constexpr std::string_view NAME = "memory";
    static constexpr PresentMode PRESENT_MODE = PresentMode::UNKNOWN;
    void show(const DisplayState& state);
    void beep() { ++beeps_; }
    HostInput readKey(KeyWait wait);
    HostInput idle() { return HostInput::none(); }
    // Its keys and a follower's frames are both scripts: a watch is a poll,
    // and takes no time.
    HostInput watch(KeyWait /*wait*/) { return readKey(KeyWait::POLL); }
    KeySource& keySource() { return keySource_; }
    void discardTypeAhead();
    void finish(const DisplayState& state, ScreenAtEnd atEnd);
    bool showsScreen() const { return false; }
    // Nothing of it can go away under it.
    std::optional<std::string> displayLost() const { return std::nullopt; }
    HostTime now() const { return realTime_ ? HostClock::now() : now_; }
    HostDuration refreshInterval() const { return refresh_; }
    RunFrames prepareRun() const;
    void showBackground(const RunColor& color);
    std::optional<HostTime> presentedAt() const { return presentedAt_; }
    HostInput waitUntil(HostTime time, HostDuration watched);
    bool reportsShown() const { return !frames_.empty(); }
    // A report once its frame has begun.
    std::optional<ShownReport> takeShown();

    const std::vector<Wait>& waits() const { return waits_; }
    // Every colour of a run given, in order.
    const std::vector<RunColor>& runColors() const { return runColors_; }
    void clearWaits() { waits_.clear(); }

    int beeps() const { return beeps_; }
    int presents() const { return presents_; }
    const std::string& transcript() const { return transcript_; }
    bool finished() const { return finished_; }
    std::size_t keysLeft() const;
    // The picture as it stood when the program last waited for a key: what
    // the user was looking at, even after the program gave the screen back.
    const DisplayState& screenAtLastWait() const { return screenAtLastWait_; }

private:
    KeySource keySource_;
    struct Step {
        enum class Kind { KEY, HOLD, PAUSE };
        Kind kind = Kind::KEY;
        KeyPress key{};
        int polls = 0;
    };
    std::deque<Step> script_;
    // The model the display last showed; the display outlives every key read.
    const DisplayState* onScreen_ = nullptr;
    DisplayState screenAtLastWait_;
    std::string transcript_;
    int beeps_ = 0;
    int presents_ = 0;
    bool finished_ = false;
    bool keepTranscript_ = true;
    HostTime now_{};
    HostDuration refresh_{};
    bool realTime_ = false;
    ColorNumber backgroundOnScreen_ = 0;
    std::optional<HostTime> presentedAt_;
    std::vector<Wait> waits_;
    std::vector<HostDuration> frames_;
    int lateEvery_ = 0;
    bool withholdReports_ = false;
    int backgroundsReported_ = 0;
    std::vector<RunColor> runColors_;
    std::deque<ShownReport> reports_;
};
static_assert(HostOperations<MemoryHost>);

}  // namespace vantorel
