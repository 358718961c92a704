/*
 * Forwards each call to whichever member the variant holds, so callers need not know which kind of
 * lights or source is in use. Nothing is kept here: state, and any order the calls need, belong to
 * the member.
 */
#include "lights/lights.hpp"

namespace vantorel {

void lightsShow(Lights& lights, std::uint32_t rgb, HostTime now) {
    // The generic lambda is compiled for every member of the variant, so one without a matching
    // show stops the build. The same holds for the other visits below.
    std::visit([&](auto& l) { l.show(rgb, now); }, lights);
}

bool lightsBlackout(Lights& lights) {
    return std::visit([](auto& l) { return l.blackout(); }, lights);
}

std::string lightsRetryNotice(const Lights& lights) {
    return std::visit([](const auto& l) { return l.blackoutRetryNotice(); }, lights);
}

std::optional<std::string> lightsBlackoutAgain(Lights& lights) {
    return std::visit([](auto& l) { return l.blackoutAgain(); }, lights);
}

std::optional<std::string> lightsLost(const Lights& lights) {
    return std::visit([](const auto& l) { return l.lost(); }, lights);
}

void lightsKeepAlive(Lights& lights, HostTime now) {
    std::visit([&](auto& l) { l.keepAlive(now); }, lights);
}

std::optional<HostTime> lightsRefreshDue(const Lights& lights) {
    return std::visit([](const auto& l) { return l.refreshDue(); }, lights);
}

// Looks at the kind held instead of asking the member, so any kind other than NoLights counts as
// sent to, even after its server was lost.
bool lightsAreSent(const Lights& lights) {
    return !std::holds_alternative<NoLights>(lights);
}

void followedListen(FollowedLights& source, HostTime now) {
    std::visit([&](auto& s) { s.listen(now); }, source);
}

bool followedReceive(FollowedLights& source, std::chrono::milliseconds timeout) {
    return std::visit([&](auto& s) { return s.receive(timeout); }, source);
}

int followedDescriptor(const FollowedLights& source) {
    return std::visit([](const auto& s) { return s.descriptor(); }, source);
}

std::optional<std::uint32_t> followedTakeColor(FollowedLights& source) {
    return std::visit([](auto& s) { return s.takeColor(); }, source);
}

std::string followedLostMessage(const FollowedLights& source) {
    return std::visit([](const auto& s) { return s.lostMessage(); }, source);
}

std::optional<std::string> followedTakeNotice(FollowedLights& source) {
    return std::visit([](auto& s) { return s.takeNotice(); }, source);
}

}  // namespace vantorel
