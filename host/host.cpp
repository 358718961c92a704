/*
 * Passes host operations on to whichever alternative the Host variant holds, through std::visit
 * with generic lambdas, so a type added to Host must have the members called here or the program
 * does not compile. Reading keys does more than pass on: when standard input is redirected, the
 * keys come from its descriptor while the host still gets turns to handle its own events, of which
 * only a close is reported.
 */
#include "host/host.hpp"

namespace vantorel {

namespace {

// How long a wait for redirected input blocks before the host may handle its
// own events (a window must keep answering while its keys come from a pipe).
constexpr int IDLE_WAIT_MS = 20;

// Keys come from standard input alone; of the host's own events only the
// closing of its window counts.
template <typename AnyHost>
HostInput readRedirected(AnyHost& host, StdinKeys& keys, KeyWait wait) {
    for (;;) {
        const int left = wait.timeoutMs(host.now());
        // A negative time left sets no limit, so the slice is the full 20 ms. Otherwise the
        // shorter one counts: 50 ms left gives a slice of 20, 7 ms left gives 7, so a slice does
        // not outlast the deadline.
        const HostInput input =
            keys.read(wait, left < 0 ? IDLE_WAIT_MS : std::min(left, IDLE_WAIT_MS));
        if (input.kind != HostInput::Kind::NONE) {
            return input;
        }
        // Runs after each slice without a key, also for a poll. Input found in the same turn is
        // returned first, and the close is left for a later call.
        if (host.idle().kind == HostInput::Kind::CLOSE) {
            return HostInput::close();
        }
        // Tested last, so a wait that is already over still gets one look at the keys and one at
        // the host.
        if (wait == KeyWait::POLL || wait.isOver(host.now())) {
            return HostInput::none();
        }
    }
}

// A watch while the keys are redirected: their descriptor is watched with
// the others, and the host answers its own events meanwhile.
template <typename AnyHost>
HostInput watchRedirected(AnyHost& host, StdinKeys& keys, KeyWait wait) {
    // Keys that are already there are taken before the host's watch can block.
    if (const HostInput input = keys.read(KeyWait::POLL); input.kind != HostInput::Kind::NONE) {
        return input;
    }
    if (host.watch(wait.alsoWatching(keys.descriptor())).kind == HostInput::Kind::CLOSE) {
        return HostInput::close();
    }
    // The watch may have ended for the descriptor or for something else; this poll finds out
    // which, and gives NONE when no key came.
    return keys.read(KeyWait::POLL);
}

}  // namespace

void hostShow(Host& host, const DisplayState& state) {
    std::visit([&](auto& h) { h.show(state); }, host);
}

void hostBeep(Host& host) {
    std::visit([](auto& h) { h.beep(); }, host);
}

HostInput hostReadKey(Host& host, KeyWait wait) {
    return std::visit(
        [&](auto& h) {
            // Null when the host reads its own keys; this pointer picks the path for both kinds of
            // wait below.
            StdinKeys* redirected = h.keySource().redirectedKeys();
            // Watches are split off first because they go through the host's watch in both cases,
            // not through readKey or the loop of slices.
            if (wait.kind == KeyWait::Kind::WATCH) {
                return redirected != nullptr ? watchRedirected(h, *redirected, wait)
                                             : h.watch(wait);
            }
            if (redirected != nullptr) {
                return readRedirected(h, *redirected, wait);
            }
            return h.readKey(wait);
        },
        host);
}

void hostDiscardTypeAhead(Host& host) {
    std::visit(
        [](auto& h) {
            // The host's own type-ahead is dropped even when the keys are redirected, so nothing
            // stale stays in either source.
            h.discardTypeAhead();
            if (StdinKeys* redirected = h.keySource().redirectedKeys()) {
                redirected->discardReady();
            }
        },
        host);
}

bool hostKeysRedirected(Host& host) {
    return std::visit([](auto& h) { return h.keySource().isRedirected(); }, host);
}

bool hostShowsScreen(Host& host) {
    return std::visit([](auto& h) { return h.showsScreen(); }, host);
}

bool hostDrawsInTerminal(const Host& host) {
    return std::holds_alternative<TerminalHost>(host);
}

HostTime hostNow(const Host& host) {
    // The host is const here, so now() must be callable on a const object of each alternative.
    return std::visit([](const auto& h) { return h.now(); }, host);
}

HostDuration hostRefreshInterval(Host& host) {
    return std::visit([](auto& h) { return h.refreshInterval(); }, host);
}

RunFrames hostPrepareRun(Host& host) {
    return std::visit([](auto& h) { return h.prepareRun(); }, host);
}

void hostShowBackground(Host& host, const RunColor& color) {
    std::visit([&](auto& h) { h.showBackground(color); }, host);
}

std::optional<HostTime> hostPresentedAt(Host& host) {
    return std::visit([](auto& h) { return h.presentedAt(); }, host);
}

HostInput hostWaitUntil(Host& host, HostTime time, HostDuration watched) {
    return std::visit([&](auto& h) { return h.waitUntil(time, watched); }, host);
}

bool hostReportsShown(const Host& host) {
    return std::visit([](const auto& h) { return h.reportsShown(); }, host);
}

std::optional<ShownReport> hostTakeShown(Host& host) {
    return std::visit([](auto& h) { return h.takeShown(); }, host);
}

std::string_view hostName(const Host& host) {
    // decltype(h) is a const reference, which cannot stand before "::"; decay_t gives the plain
    // class, whose NAME must be a static member.
    return std::visit([](const auto& h) { return std::decay_t<decltype(h)>::NAME; }, host);
}

PresentMode hostPresentMode(const Host& host) {
    return std::visit([](const auto& h) { return std::decay_t<decltype(h)>::PRESENT_MODE; }, host);
}

std::optional<std::string> hostDisplayLost(const Host& host) {
    return std::visit([](const auto& h) { return h.displayLost(); }, host);
}

void hostFinish(Host& host, const DisplayState& state, ScreenAtEnd atEnd) {
    std::visit([&](auto& h) { h.finish(state, atEnd); }, host);
}

}  // namespace vantorel
