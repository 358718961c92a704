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

void hostShowBackground(Host& host, ColorNumber background) {
    std::visit([&](auto& h) { h.showBackground(background); }, host);
}

std::optional<HostTime> hostPresentedAt(Host& host) {
    return std::visit([](auto& h) { return h.presentedAt(); }, host);
}

HostInput hostWaitUntil(Host& host, HostTime time) {
    return std::visit([&](auto& h) { return h.waitUntil(time); }, host);
}

std::string_view hostName(const Host& host) {
    return std::visit([](const auto& h) { return std::decay_t<decltype(h)>::NAME; }, host);
}

std::string_view hostPresentMode(const Host& host) {
    return std::visit([](const auto& h) { return std::decay_t<decltype(h)>::PRESENT_MODE; }, host);
}

void hostFinish(Host& host, const DisplayState& state, ScreenAtEnd atEnd) {
    std::visit([&](auto& h) { h.finish(state, atEnd); }, host);
}

}  // namespace vantorel
