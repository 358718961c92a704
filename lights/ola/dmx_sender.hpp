#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lights/dmx_frame.hpp"
#include "lights/ola/dmx_outbox.hpp"
#include "lights/ola/ola_link.hpp"

namespace vantorel {

// Sends the screen's background colour to DMX fixtures through olad.
class DmxSender {
public:
    // Connects at start, before anything is shown; nothing when olad cannot
    // be reached, with the reason in `why`.
    static std::optional<DmxSender> open(const DmxServer& server, std::vector<DmxPatch> patches,
                                         std::string& why);

    // Every patched universe gets the colour. Once olad is found gone
    // nothing more is sent.
    void show(std::uint32_t rgb);
    // The line for standard error once olad was found gone.
    std::optional<std::string> lost() const;
    // The current frame again to each universe nothing went to for a
    // second; never waits.
    void keepAlive();
    // When keepAlive next has something to send.
    std::optional<std::chrono::steady_clock::time_point> refreshDue() const;
    // Every channel this program sent goes to 0, now.
    void blackout();
    // Every patched channel goes to 0 also when a signal ends the process,
    // from its handler; false, with the reason in `why`, when that cannot be
    // prepared.
    [[nodiscard]] bool armSignalBlackout(std::string& why);

private:
    DmxSender(OlaLink link, DmxServer server, std::vector<DmxPatch> patches);
    void send(unsigned universe);

    OlaLink link_;
    DmxServer server_;
    std::vector<DmxPatch> patches_;
    std::vector<unsigned> universes_;
    std::optional<std::uint32_t> rgb_;
    DmxRefresh refresh_;
    bool lost_ = false;
    bool sent_ = false;
};

}  // namespace vantorel
