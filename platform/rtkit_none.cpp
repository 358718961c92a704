#include "platform/rtkit.hpp"

namespace vantorel {

// This build has no D-Bus: there is no one to ask.
std::optional<int> askRtkitForRealtime(pid_t /*thread*/, int /*priority*/) {
    return std::nullopt;
}

}  // namespace vantorel
