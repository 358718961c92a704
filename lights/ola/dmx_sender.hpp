#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lights/dmx_frame.hpp"
#include "lights/lights_operations.hpp"
#include "lights/ola/dmx_outbox.hpp"
#include "lights/ola/ola_link.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// Sends the screen's background colour to DMX fixtures through olad.
class DmxSender {
public:
    // Connects at start, before anything is shown; nothing when olad cannot
    // be reached, with the reason in `why`.
    static std::optional<DmxSender> open(const DmxServer& server, std::vector<DmxPatch> patches,
                                         std::string& why);

    // How long the zeros owed once olad was found gone are tried again.
    static constexpr std::chrono::seconds BLACKOUT_RETRY_LIMIT{10};

    // The operations of LightsOperations (lights/lights_operations.hpp).
    // Every patched universe gets the colour.
    void show(std::uint32_t rgb, HostTime now);
    std::optional<std::string> lost() const;
    // The current frame again to each universe nothing went to for a
    // second, and a look at whether olad still answers.
    void keepAlive(HostTime now);
    // A refresh, or the moment olad's silence would make it count as gone.
    std::optional<HostTime> refreshDue() const;
    // The zeros wait until olad has taken them in or counts as gone.
    bool blackout();
    std::string blackoutRetryNotice() const;
    // The owed zeros first on the program's connection, then on fresh ones, for
    // up to BLACKOUT_RETRY_LIMIT (olad may come back from a stall, or be
    // started again).
    std::optional<std::string> blackoutAgain();
    // Every patched channel goes to 0 also when a signal ends the process,
    // from its handler; false, with the reason in `why`, when that cannot be
    // prepared.
    [[nodiscard]] bool armSignalBlackout(std::string& why);

private:
    DmxSender(OlaLink link, DmxServer server, std::vector<DmxPatch> patches);
    void send(const DmxUniverseFrames& frames, HostTime now);
    bool zerosDelivered(OlaLink& link, HostTime end);
    void darkened();

    OlaLink link_;
    DmxServer server_;
    std::vector<DmxPatch> patches_;
    std::vector<unsigned> universes_;
    std::optional<std::uint32_t> rgb_;
    DmxRefresh refresh_;
    bool lost_ = false;
    bool sent_ = false;
    // The zeros of the end have been taken in: nothing more to do.
    bool dark_ = false;
};
static_assert(LightsOperations<DmxSender>);

}  // namespace vantorel
