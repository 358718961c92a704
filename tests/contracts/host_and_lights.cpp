// A host and lights that do every operation, each of which the test can
// leave out (-DWITHOUT=...), checked the way each member of the closed sets checks itself.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_operations.hpp"
#include "lights/lights_operations.hpp"

// The operation left out: none (0), or one of these.
#define LEFT_OUT_BEEP 1
#define LEFT_OUT_TAKE_SHOWN 2
#define LEFT_OUT_KEEP_ALIVE 3
#define LEFT_OUT_LOST_MESSAGE 4
#define LEFT_OUT_WATCH 5
#define LEFT_OUT_DESCRIPTOR 6

namespace vantorel {

// With WITHOUT undefined or 0 the guarded functions of all three types stay, because the
// preprocessor reads an unknown name as 0 and the numbers start at 1. With -DWITHOUT=5 the guard
// around watch fails, so HostOperations is asked about a host that does not declare it.
struct FixtureHost {
    static constexpr std::string_view NAME = "fixture";
    static constexpr PresentMode PRESENT_MODE = PresentMode::UNKNOWN;
    void show(const DisplayState& /*state*/) {}
#if WITHOUT != LEFT_OUT_BEEP
    void beep() {}
#endif
    HostInput readKey(KeyWait /*wait*/) {
        return HostInput::none();
    }
    HostInput idle() {
        return HostInput::none();
    }
#if WITHOUT != LEFT_OUT_WATCH
    HostInput watch(KeyWait /*wait*/) {
        return HostInput::none();
    }
#endif
    // Gives out a reference, so the host needs the keys_ member behind it; a local KeySource would
    // be gone on return.
    KeySource& keySource() {
        return keys_;
    }
    void discardTypeAhead() {}
    void finish(const DisplayState& /*state*/, ScreenAtEnd /*atEnd*/) {}
    bool showsScreen() const {
        return false;
    }
    HostTime now() const {
        return {};
    }
    HostDuration refreshInterval() const {
        return REFRESH_60_HZ;
    }
    RunFrames prepareRun() {
        return {};
    }
    void showBackground(const RunColor& /*color*/) {}
    std::optional<HostTime> presentedAt() const {
        return std::nullopt;
    }
    HostInput waitUntil(HostTime /*time*/, HostDuration /*watched*/) {
        return HostInput::none();
    }
    bool reportsShown() const {
        return false;
    }
#if WITHOUT != LEFT_OUT_TAKE_SHOWN
    std::optional<ShownReport> takeShown() {
        return std::nullopt;
    }
#endif
    std::optional<std::string> displayLost() const {
        return std::nullopt;
    }

    KeySource keys_;
};

// Nothing calls these functions, but their bodies are still compiled, so a value that no longer
// converts to its return type stops the build here.
struct FixtureLights {
    void show(std::uint32_t /*rgb*/, HostTime /*now*/) {}
#if WITHOUT != LEFT_OUT_KEEP_ALIVE
    void keepAlive(HostTime /*now*/) {}
#endif
    std::optional<HostTime> refreshDue() const {
        return std::nullopt;
    }
    bool blackout() {
        return true;
    }
    std::string blackoutRetryNotice() const {
        return {};
    }
    std::optional<std::string> blackoutAgain() {
        return std::nullopt;
    }
    std::optional<std::string> lost() const {
        return std::nullopt;
    }
};

struct FixtureSource {
    void listen(HostTime /*now*/) {}
    bool receive(std::chrono::milliseconds /*timeout*/) { return false; }
#if WITHOUT != LEFT_OUT_DESCRIPTOR
    // -1 is not a valid descriptor in POSIX; the fixture opens nothing, so it has nothing to
    // close.
    int descriptor() const {
        return -1;
    }
#endif
    std::optional<std::uint32_t> takeColor() {
        return std::nullopt;
    }
    std::optional<std::string> takeNotice() {
        return std::nullopt;
    }
#if WITHOUT != LEFT_OUT_LOST_MESSAGE
    std::string lostMessage() const {
        return {};
    }
#endif
};

// The check is the compilation itself: no object is made and no function runs. The asserts stand
// below the types because a concept that looks for members needs the complete type.
static_assert(HostOperations<FixtureHost>);
static_assert(LightsOperations<FixtureLights>);
static_assert(FollowedLightsOperations<FixtureSource>);

}  // namespace vantorel
