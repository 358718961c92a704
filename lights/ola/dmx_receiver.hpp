#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "lights/dmx_frame.hpp"
#include "lights/lights_operations.hpp"
#include "lights/ola/ola_link.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// The frames of one patch's universe, read back from olad, as colours.
class DmxReceiver {
public:
    // Connects at start, before anything is shown; nothing when olad cannot
    // be reached, with the reason in `why`.
    static std::optional<DmxReceiver> open(const DmxServer& server, const DmxPatch& patch,
                                           std::string& why);

    void listen(HostTime now);
    // False once olad has closed the connection.
    bool receive(std::chrono::milliseconds timeout);
    int descriptor() const { return link_.descriptor(); }
    std::optional<std::uint32_t> takeColor();
    std::string lostMessage() const;
    std::optional<std::string> takeNotice();

private:
    DmxReceiver(OlaLink link, DmxServer server, DmxPatch patch);

    OlaLink link_;
    DmxServer server_;
    DmxPatch patch_;
    std::optional<std::string> notice_;
    bool shortFrameTold_ = false;
};
static_assert(FollowedLightsOperations<DmxReceiver>);

}  // namespace vantorel
