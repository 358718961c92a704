/*
 * Carries DMX frames to and from olad over one TCP connection, driven by hand through OLA's
 * SelectServer. The callbacks set flags or queue frames in OlaConnection, and send, settle and
 * receive run the select server and then read what the callbacks left. A link comes from connect;
 * listen has to come before receive for frames to arrive, and takeFrame then hands them out.
 * encodedFrames stands apart: it lets a second client write into a socket pair and returns the raw
 * bytes.
 */
#include "console/host/ola_link.hpp"

#include <netdb.h>
#include <ola/Callback.h>
#include <ola/DmxBuffer.h>
#include <ola/client/OlaClient.h>
#include <ola/io/Descriptor.h>
#include <ola/io/SelectServer.h>
#include <ola/network/IPV4Address.h>
#include <ola/network/SocketAddress.h>
#include <ola/network/TCPSocket.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <deque>

namespace vantorel {

// Lives on the heap because the callbacks keep its bare address, which has to stay the same when
// an OlaLink is moved. Members are destroyed in reverse order, so the client goes before the
// socket it borrows.
struct OlaConnection {
    ola::io::SelectServer selectServer;
    std::unique_ptr<ola::network::TCPSocket> socket;
    std::unique_ptr<ola::client::OlaClient> client;
    bool closed = false;
    bool answered = false;
    // Runs once at the close; ours to delete when the close never comes.
    ola::SingleUseCallback0<void>* closeHandler = nullptr;
    std::deque<std::vector<std::uint8_t>> frames;

    void onClosed() { closed = true; }
    void onFrame(const ola::client::DMXMetadata& /*metadata*/, const ola::DmxBuffer& data) {
        frames.emplace_back(data.GetRaw(), data.GetRaw() + data.Size());
    }
    // The result is not looked at: a reply that reports an error also counts as an answer, since
    // settle waits only for olad to get this far.
    void onFetched(const ola::client::Result& /*result*/,
                   const ola::client::DMXMetadata& /*metadata*/, const ola::DmxBuffer& /*data*/) {
        answered = true;
    }
    static void onUnanswered(const ola::client::Result& /*result*/,
                             const ola::client::DMXMetadata& /*metadata*/,
                             const ola::DmxBuffer& /*data*/) {}
    static void onRegistered(const ola::client::Result& /*result*/) {}
};

namespace {

// Writes messages for olad into a socket pair instead of a connection.
struct MessageWriter {
    ola::io::UnixSocket near;
    std::unique_ptr<ola::io::UnixSocket> far;
    std::unique_ptr<ola::client::OlaClient> client;
};

constexpr std::size_t READ_CHUNK = 4096;
// One slice of settle's wait, 10 ms, so its deadline is looked at again even when nothing arrives.
constexpr int RUN_ONCE_MICROS = 10000;

// Takes the first IPv4 address found. The hints allow only AF_INET, which is what makes the cast
// to sockaddr_in valid, and the address is copied out before the list is freed.
std::optional<ola::network::IPV4Address> resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const ola::network::IPV4Address ip(address->sin_addr.s_addr);
    freeaddrinfo(found);
    return ip;
}

ola::DmxBuffer bufferOf(const std::vector<std::uint8_t>& frame) {
    ola::DmxBuffer buffer;
    buffer.Set(frame.data(), static_cast<unsigned int>(frame.size()));
    return buffer;
}

std::string nameOf(const DmxServer& server) {
    return server.host + ":" + std::to_string(server.port);
}

}  // namespace

std::string lostConnectionMessage(const DmxServer& server) {
    return "vantorel: the connection to olad at " + nameOf(server) + " was lost";
}

OlaLink::OlaLink(std::unique_ptr<OlaConnection> connection) : connection_(std::move(connection)) {}
OlaLink::OlaLink(OlaLink&& other) noexcept = default;
OlaLink& OlaLink::operator=(OlaLink&& other) noexcept = default;

// A moved-from link holds no connection and skips all of this. The handler is taken off before
// Stop, so stopping cannot call into an object being destroyed. A single-use callback deletes
// itself when it runs, so deleting it after a close would free it twice.
OlaLink::~OlaLink() {
    if (connection_ && connection_->client) {
        connection_->client->SetCloseHandler(nullptr);
        connection_->client->Stop();
        if (!connection_->closed) {
            delete connection_->closeHandler;  // NOLINT(cppcoreguidelines-owning-memory)
        }
    }
}

// Fills why only on failure. Each early return lets the unique_ptr release whatever was set up so
// far.
std::optional<OlaLink> OlaLink::connect(const DmxServer& server, std::string& why) {
    const std::string where = nameOf(server);
    const std::optional<ola::network::IPV4Address> ip = resolve(server.host);
    if (!ip) {
        why = "cannot find the address of " + server.host;
        return std::nullopt;
    }
    auto connection = std::make_unique<OlaConnection>();
    connection->socket.reset(
        ola::network::TCPSocket::Connect(ola::network::IPV4SocketAddress(*ip, server.port)));
    if (!connection->socket) {
        why = "cannot reach olad at " + where;
        return std::nullopt;
    }
    connection->client = std::make_unique<ola::client::OlaClient>(connection->socket.get());
    if (!connection->client->Setup()) {
        why = "cannot talk to olad at " + where;
        return std::nullopt;
    }
    // Stays valid after the move into OlaLink below, which hands over the pointer and not the
    // object.
    OlaConnection* raw = connection.get();
    connection->closeHandler = ola::NewSingleCallback(raw, &OlaConnection::onClosed);
    connection->client->SetCloseHandler(connection->closeHandler);
    connection->selectServer.AddReadDescriptor(connection->socket.get());
    return OlaLink(std::move(connection));
}

bool OlaLink::send(unsigned universe, const std::vector<std::uint8_t>& frame) {
    // A close from olad's side shows as the socket turning readable; take
    // it in before writing, so a frame never goes out on a dead connection.
    connection_->selectServer.RunOnce(ola::TimeInterval(0, 0));
    if (connection_->closed) {
        return false;
    }
    connection_->client->SendDMX(universe, bufferOf(frame), ola::client::SendDMXArgs());
    // The write itself can bring the close to light, so the flag is read again. True means the
    // frame was handed over, not that olad has acted on it.
    return !connection_->closed;
}

// Asks olad a question behind the frames already sent. TCP keeps the order, so an answer shows
// that olad has read past them. It also returns on a close or when the limit runs out, without
// telling the caller which; a limit of zero sends the question and does not wait.
void OlaLink::settle(unsigned universe, std::chrono::milliseconds limit) {
    OlaConnection* raw = connection_.get();
    raw->answered = false;
    raw->client->FetchDMX(universe, ola::NewSingleCallback(raw, &OlaConnection::onFetched));
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!raw->answered && !raw->closed && std::chrono::steady_clock::now() < end) {
        raw->selectServer.RunOnce(ola::TimeInterval(0, RUN_ONCE_MICROS));
    }
}

std::string OlaLink::encodedFrames(
    const std::vector<std::pair<unsigned, std::vector<std::uint8_t>>>& frames) {
    // A second client writes the same messages into a socket pair of our
    // own. Its question is never answered, so the client and its pending
    // answer are kept until the process ends rather than dropped unfinished.
    static auto* const writer = new MessageWriter;
    if (!writer->near.Init()) {
        return {};
    }
    writer->far.reset(writer->near.OppositeEnd());
    writer->client = std::make_unique<ola::client::OlaClient>(&writer->near);
    if (!writer->client->Setup()) {
        return {};
    }
    for (const auto& [universe, frame] : frames) {
        writer->client->SendDMX(universe, bufferOf(frame), ola::client::SendDMXArgs());
    }
    // The same kind of question settle asks, so the bytes look like frames followed by a settle on
    // the first universe. An empty list asks nothing.
    if (!frames.empty()) {
        writer->client->FetchDMX(frames.front().first,
                                 ola::NewSingleCallback(&OlaConnection::onUnanswered));
    }
    std::string bytes;
    std::array<char, READ_CHUNK> chunk{};
    // Everything was written before this loop, so it stops at the first recv that finds nothing
    // instead of waiting. With 10000 bytes pending, full reads give 4096, 4096 and 1808.
    for (;;) {
        const ssize_t got =
            ::recv(writer->far->ReadDescriptor(), chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (got <= 0) {
            break;
        }
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

// The descriptor still belongs to the link's socket and is valid only as long as that is.
int OlaLink::socketFd() const {
    return connection_->socket->WriteDescriptor();
}

// NewCallback makes a lasting callback, since onFrame runs once per frame; a single-use one would
// be gone after the first. It is set before registering so that no early frame is missed.
void OlaLink::listen(unsigned universe) {
    OlaConnection* raw = connection_.get();
    connection_->client->SetDMXCallback(ola::NewCallback(raw, &OlaConnection::onFrame));
    connection_->client->RegisterUniverse(universe, ola::client::REGISTER,
                                          ola::NewSingleCallback(&OlaConnection::onRegistered));
}

// True means still connected, not that a frame came. A timeout of 1500 ms becomes 1 s and 500000
// microseconds.
bool OlaLink::receive(std::chrono::milliseconds timeout) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    connection_->selectServer.RunOnce(ola::TimeInterval(micros / 1000000, micros % 1000000));
    return !connection_->closed;
}

// Oldest frame first, nullopt when none waits. Frames queued before a close can still be taken.
std::optional<std::vector<std::uint8_t>> OlaLink::takeFrame() {
    if (connection_->frames.empty()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> frame = std::move(connection_->frames.front());
    connection_->frames.pop_front();
    return frame;
}

}  // namespace vantorel
