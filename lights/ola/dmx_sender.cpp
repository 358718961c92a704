#include "lights/ola/dmx_sender.hpp"

#include "lights/ola/signal_blackout.hpp"

namespace vantorel {

namespace {

// How long the ending waits for olad to take the last frames in.
constexpr std::chrono::milliseconds SETTLE_LIMIT{500};

}  // namespace

std::optional<DmxSender> DmxSender::open(const DmxServer& server, std::vector<DmxPatch> patches,
                                         std::string& why) {
    std::optional<OlaLink> link = OlaLink::connect(server, why);
    if (!link) {
        return std::nullopt;
    }
    // The strobe's schedule must never wait for olad.
    link->neverWaitToWrite();
    return DmxSender(std::move(*link), server, std::move(patches));
}

DmxSender::DmxSender(OlaLink link, DmxServer server, std::vector<DmxPatch> patches)
    : link_(std::move(link)),
      server_(std::move(server)),
      patches_(std::move(patches)),
      universes_(patchedUniverses(patches_)) {}

void DmxSender::show(std::uint32_t rgb) {
    rgb_ = rgb;
    for (const unsigned universe : universes_) {
        send(universe);
    }
}

void DmxSender::keepAlive() {
    if (!rgb_) {
        return;
    }
    for (const unsigned universe : refresh_.due(std::chrono::steady_clock::now())) {
        send(universe);
    }
}

std::optional<HostTime> DmxSender::refreshDue() const {
    return lost_ || !rgb_ ? std::nullopt : refresh_.next();
}

void DmxSender::send(unsigned universe) {
    if (lost_) {
        return;
    }
    sent_ = true;
    if (!link_.send(universe, universeFrame(patches_, universe, *rgb_))) {
        // The program's next wait ends the run; nothing more goes out.
        lost_ = true;
        disarmSignalBlackout();
        return;
    }
    refresh_.sent(universe, std::chrono::steady_clock::now());
}

void DmxSender::blackout() {
    // Dark is the last word: no refresh brings the colour back.
    rgb_.reset();
    refresh_ = DmxRefresh{};
    if (lost_ || !sent_) {
        return;
    }
    for (const unsigned universe : universes_) {
        if (!link_.sendWithin(universe, blackoutFrame(patches_, universe), SETTLE_LIMIT)) {
            lost_ = true;
            break;
        }
    }
    if (!lost_ && !universes_.empty()) {
        link_.settle(universes_.front(), SETTLE_LIMIT);
    }
    disarmSignalBlackout();
}

std::optional<std::string> DmxSender::lost() const {
    if (!lost_) {
        return std::nullopt;
    }
    return lostConnectionMessage(server_);
}

bool DmxSender::armSignalBlackout(std::string& why) {
    std::vector<std::pair<unsigned, std::vector<std::uint8_t>>> frames;
    for (const unsigned universe : universes_) {
        frames.emplace_back(universe, blackoutFrame(patches_, universe));
    }
    return vantorel::armSignalBlackout(server_, link_.encodedFrames(frames), why);
}

}  // namespace vantorel
