#include "host/host.hpp"

namespace vantorel {

void hostShow(Host& host, const DisplayState& state) {
    std::visit([&](auto& h) { h.show(state); }, host);
}

void hostBeep(Host& host) {
    std::visit([](auto& h) { h.beep(); }, host);
}

HostInput hostReadKey(Host& host, KeyWait wait) {
    return std::visit([&](auto& h) { return h.readKey(wait); }, host);
}

HostInput hostIdle(Host& host) {
    return std::visit([](auto& h) { return h.idle(); }, host);
}

void hostDiscardTypeAhead(Host& host) {
    std::visit([](auto& h) { h.discardTypeAhead(); }, host);
}

bool hostShowsScreen(Host& host) {
    return std::visit([](auto& h) { return h.showsScreen(); }, host);
}

HostTime hostNow(Host& host) {
    return std::visit([](auto& h) { return h.now(); }, host);
}

HostDuration hostRefreshInterval(Host& host) {
    return std::visit([](auto& h) { return h.refreshInterval(); }, host);
}

HostInput hostWaitUntil(Host& host, HostTime deadline) {
    return std::visit([&](auto& h) { return h.waitUntil(deadline); }, host);
}

std::optional<HostTime> hostHoldEnds(Host& host) {
    return std::visit([](auto& h) { return h.holdEnds(); }, host);
}

void hostStrobeRun(Host& host, bool running) {
    std::visit([&](auto& h) { h.strobeRun(running); }, host);
}

void hostFinish(Host& host, const DisplayState& state, ScreenAtEnd atEnd) {
    std::visit([&](auto& h) { h.finish(state, atEnd); }, host);
}

}  // namespace vantorel
