/*
 * Opens the lights a run sends to, or the source a follower reads, and tells what this build can
 * do, each settled at compile time by VANTOREL_HAVE_OLA. Without it the two open functions keep
 * their signatures, so callers need no conditions of their own, and a request for real lights
 * fails with a fixed reason.
 */
#include "lights/open_lights.hpp"

namespace vantorel {

#if !VANTOREL_HAVE_OLA
namespace {

// Has no program name in front, because main adds one when it prints `why`.
constexpr const char* NOT_BUILT_IN =
    "this build has no DMX output or follower (OLA's client library was not found when it was "
    "built)";

}  // namespace
#endif

bool lightsBuiltIn() {
#if VANTOREL_HAVE_OLA
    return true;
#else
    return false;
#endif
}

std::string lightsInThisBuild() {
#if VANTOREL_HAVE_OLA
    return "lights: DMX through OLA";
#else
    return "lights: none (built without OLA: no DMX output or follower)";
#endif
}

std::optional<Lights> openLights(const std::vector<DmxPatch>& patches, const DmxServer& server,
                                 std::string& why) {
    if (patches.empty()) {
        // An empty list succeeds in either build, without contacting the server.
        return Lights{std::in_place_type<NoLights>};
    }
#if VANTOREL_HAVE_OLA
    std::optional<DmxSender> sender = DmxSender::open(server, patches, why);
    // Armed before anything is shown; a signal turns the lights off before
    // it gives the terminal back, whichever was armed first.
    if (sender && sender->armSignalBlackout(why)) {
        // A sender that opened but could not be armed is dropped.
        return Lights{std::in_place_type<DmxSender>, std::move(*sender)};
    }
#else
    static_cast<void>(server);
    why = NOT_BUILT_IN;
#endif
    return std::nullopt;
}

std::optional<FollowedLights> openFollowedLights(const DmxPatch& patch, const DmxServer& server,
                                                 std::string& why) {
#if VANTOREL_HAVE_OLA
    if (std::optional<DmxReceiver> receiver = DmxReceiver::open(server, patch, why)) {
        return FollowedLights{std::in_place_type<DmxReceiver>, std::move(*receiver)};
    }
#else
    static_cast<void>(patch);
    static_cast<void>(server);
    why = NOT_BUILT_IN;
#endif
    return std::nullopt;
}

}  // namespace vantorel
