#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lights/dmx_frame.hpp"
#include "platform/clock.hpp"

namespace vantorel {

// The line for standard error when olad went away under the program.
std::string lostConnectionMessage(const DmxServer& server);

// How long a connection to olad may take: a host that drops the attempt
// must not keep the program from starting for minutes.
constexpr std::chrono::milliseconds OLAD_CONNECT_LIMIT{3000};

// A plain connection to olad, for bytes encoded in advance: its descriptor,
// or -1 with the reason in `why`.
int connectToOlad(const DmxServer& server, std::string& why,
                  std::chrono::milliseconds limit = OLAD_CONNECT_LIMIT);

// OLA's objects for one connection, seen only by ola_link.cpp.
struct OlaConnection;

// One connection to olad through OLA's client library: frames out without
// waiting for an answer, and the frames of one universe in.
class OlaLink {
public:
    static std::optional<OlaLink> connect(const DmxServer& server, std::string& why,
                                          std::chrono::milliseconds limit = OLAD_CONNECT_LIMIT);

    OlaLink(OlaLink&& other) noexcept;
    OlaLink& operator=(OlaLink&& other) noexcept;
    OlaLink(const OlaLink&) = delete;
    OlaLink& operator=(const OlaLink&) = delete;
    ~OlaLink();

    // Never waits: the frames of many universes in one pass, written
    // together; a frame the connection cannot take at once is kept in place
    // of the older one of its universe and goes out with a later call.
    // False once olad has closed the connection or has taken and answered
    // nothing for a couple of seconds. `now` is the host's: the frames
    // and olad's silence are timed on its clock.
    bool send(const DmxUniverseFrames& frames, HostTime now);
    // The same, waiting up to `limit` in all for room: for the last frames,
    // sent once the host is gone, so their waits on the socket are timed on
    // the monotonic clock, the one every real host reads.
    bool sendWithin(const DmxUniverseFrames& frames, std::chrono::milliseconds limit);
    // Waits, up to `limit`, until olad has handled everything sent before:
    // it handles one connection's messages in order and forgets what was
    // still unread when the connection closes. Whether it has. Timed as
    // sendWithin.
    bool settle(unsigned universe, std::chrono::milliseconds limit);
    // Takes in what olad sent meanwhile, never waiting: false once olad has
    // closed the connection or has been silent for a couple of seconds by
    // `now`, as send() finds.
    bool answering(HostTime now);
    // When the link will count as silent unless olad answers first; nothing
    // while nothing waits for olad.
    std::optional<HostTime> silentFrom() const;
    // The bytes send() puts on the connection for these frames, then those
    // of a question olad answers once it has handled them, so that a signal
    // handler can write them with one call and wait for the answer.
    std::string encodedFrames(
        const std::vector<std::pair<unsigned, std::vector<std::uint8_t>>>& frames);
    // Writes that cannot be made at once fail instead of waiting; send()
    // only writes when there is room.
    void neverWaitToWrite();

    // Asks olad for every frame sent to the universe.
    void listen(unsigned universe, HostTime now);
    // Handles what olad sent, waiting up to `timeout` for something to come.
    // False once olad has closed the connection.
    bool receive(std::chrono::milliseconds timeout);
    // The connection's descriptor, readable when receive() has something
    // to handle: a message of olad's, or its close.
    int descriptor() const;
    // The oldest frame of the universe listened to not yet taken: a flash
    // and the rest that follows it at once are both shown.
    std::optional<std::vector<std::uint8_t>> takeFrame();

private:
    explicit OlaLink(std::unique_ptr<OlaConnection> connection);

    std::unique_ptr<OlaConnection> connection_;
};

}  // namespace vantorel
