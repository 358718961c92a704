/*
 * Turns the frames olad sends for one patched universe into colours. listen() registers the
 * universe, receive() then runs the link, which queues arriving frames, and takeColor() takes one
 * from the queue, cuts out the patch's channels and decodes them.
 */
#include "lights/ola/dmx_receiver.hpp"

#include <utility>
#include <vector>

namespace vantorel {

namespace {

std::vector<std::uint8_t> patchChannels(const std::vector<std::uint8_t>& frame,
                                        const DmxPatch& patch) {
    // Channels a shorter frame does not carry are 0.
    std::vector<std::uint8_t> channels(patch.layout.channels.size(), 0);
    // Channels count from 1, the frame's bytes from 0: with firstChannel 10 and three channels,
    // bytes 9 to 11 are read, and an 11-byte frame leaves the third at 0.
    const auto first = static_cast<std::size_t>(patch.firstChannel - 1);
    for (std::size_t i = 0; i < channels.size() && first + i < frame.size(); ++i) {
        channels.at(i) = frame.at(first + i);
    }
    return channels;
}

}  // namespace

std::optional<DmxReceiver> DmxReceiver::open(const DmxServer& server, const DmxPatch& patch,
                                             std::string& why) {
    std::optional<OlaLink> link = OlaLink::connect(server, why);
    if (!link) {
        return std::nullopt;
    }
    return DmxReceiver(std::move(*link), server, patch);
}

DmxReceiver::DmxReceiver(OlaLink link, DmxServer server, DmxPatch patch)
    : link_(std::move(link)), server_(std::move(server)), patch_(std::move(patch)) {}

void DmxReceiver::listen(HostTime now) {
    link_.listen(patch_.universe, now);
}

bool DmxReceiver::receive(std::chrono::milliseconds timeout) {
    return link_.receive(timeout);
}

std::optional<std::uint32_t> DmxReceiver::takeColor() {
    // One call takes the oldest queued frame, so reaching the newest colour means calling until
    // nothing comes back.
    const std::optional<std::vector<std::uint8_t>> frame = link_.takeFrame();
    if (!frame) {
        return std::nullopt;
    }
    // Frames are checked until one gives a notice, then no more, so a steady run of short frames
    // is told once.
    if (!shortFrameTold_) {
        notice_ = shortFrameNotice(frame->size(), patch_);
        shortFrameTold_ = notice_.has_value();
    }
    return colorOfChannels(patchChannels(*frame, patch_), patch_.layout);
}

std::optional<std::string> DmxReceiver::takeNotice() {
    // Taking the notice empties it, so a second call returns nothing.
    return std::exchange(notice_, std::nullopt);
}

std::string DmxReceiver::lostMessage() const {
    return lostConnectionMessage(server_);
}

}  // namespace vantorel
