#include "lights/ola/ola_link.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <ola/Callback.h>
#include <ola/DmxBuffer.h>
#include <ola/client/OlaClient.h>
#include <ola/io/Descriptor.h>
#include <ola/io/SelectServer.h>
#include <ola/network/TCPSocket.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string_view>

#include "lights/ola/dmx_outbox.hpp"
#include "platform/quoted_text.hpp"

namespace vantorel {

struct OlaConnection {
    ola::io::SelectServer selectServer;
    std::unique_ptr<ola::network::TCPSocket> socket;
    std::unique_ptr<ola::client::OlaClient> client;
    bool closed = false;
    DmxOutbox outbox{HostClock::now()};
    // Runs once at the close; ours to delete when the close never comes.
    ola::SingleUseCallback0<void>* closeHandler = nullptr;
    std::deque<std::vector<std::uint8_t>> frames;
    // The connection kept to the end of the process before this one.
    OlaConnection* keptBefore = nullptr;

    void onClosed() { closed = true; }
    void onFrame(const ola::client::DMXMetadata& /*metadata*/, const ola::DmxBuffer& data) {
        frames.emplace_back(data.GetRaw(), data.GetRaw() + data.Size());
    }
    void onFetched(const ola::client::Result& /*result*/,
                   const ola::client::DMXMetadata& /*metadata*/, const ola::DmxBuffer& /*data*/) {
        outbox.answered();
    }
    static void onUnanswered(const ola::client::Result& /*result*/,
                             const ola::client::DMXMetadata& /*metadata*/,
                             const ola::DmxBuffer& /*data*/) {}
    void onRegistered(const ola::client::Result& /*result*/) { outbox.answered(); }
};

namespace {

// Writes messages for olad into a socket pair instead of a connection.
struct MessageWriter {
    ola::io::UnixSocket near;
    std::unique_ptr<ola::io::UnixSocket> far;
    std::unique_ptr<ola::client::OlaClient> client;
};

constexpr std::size_t READ_CHUNK = 4096;
// How many universes' messages go out together while many are written.
constexpr std::size_t PUSH_EVERY = 32;
constexpr int RUN_ONCE_MICROS = 10000;

// The server's first address, IPv4 or IPv6, with its port.
struct ServerAddress {
    sockaddr_storage address{};
    socklen_t size = 0;
};

std::optional<ServerAddress> resolve(const DmxServer& server) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(server.port);
    if (getaddrinfo(server.host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    ServerAddress resolved;
    resolved.size = std::min(static_cast<socklen_t>(sizeof resolved.address), found->ai_addrlen);
    std::memcpy(&resolved.address, found->ai_addr, resolved.size);
    freeaddrinfo(found);
    return resolved;
}

// A connected socket, or -1 once `limit` has passed.
int connectWithin(const ServerAddress& server, std::chrono::milliseconds limit) {
    const int fd =
        ::socket(server.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    const auto* raw = reinterpret_cast<const sockaddr*>(&server.address);
    int failure = ::connect(fd, raw, server.size) == 0 ? 0 : errno;
    if (failure == EINPROGRESS) {
        pollfd writable{fd, POLLOUT, 0};
        socklen_t size = sizeof failure;
        failure = ::poll(&writable, 1, static_cast<int>(limit.count())) == 1 &&
                          ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) == 0
                      ? failure
                      : ETIMEDOUT;
    }
    if (failure != 0) {
        ::close(fd);
        return -1;
    }
    // OLA's client reads blocking; a sender turns writes non-blocking later.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

ola::DmxBuffer bufferOf(const std::vector<std::uint8_t>& frame) {
    ola::DmxBuffer buffer;
    buffer.Set(frame.data(), static_cast<unsigned int>(frame.size()));
    return buffer;
}

// TCP_CORK on a socket for as long as it lives, when asked for: whole
// segments only, the rest sent when it goes.
class Corked {
public:
    Corked(int fd, bool cork) : fd_(cork ? fd : -1) { set(1); }
    // What is held goes out now, and the cork stays.
    void push() const {
        set(0);
        set(1);
    }
    Corked(const Corked&) = delete;
    Corked& operator=(const Corked&) = delete;
    Corked(Corked&&) = delete;
    Corked& operator=(Corked&&) = delete;
    ~Corked() { set(0); }

private:
    void set(int on) const {
        if (fd_ >= 0) {
            ::setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
        }
    }
    int fd_;
};

bool writableWithin(int fd, std::chrono::milliseconds limit) {
    pollfd writable{fd, POLLOUT, 0};
    return ::poll(&writable, 1, static_cast<int>(limit.count())) == 1 &&
           (writable.revents & POLLOUT) != 0;
}

// Writes the waiting frames while the connection takes them, waiting up to
// `limit` for room: a message is written whole or not at all. Without a
// limit nothing waits and everything happens at `now`; a wait is timed on
// the monotonic clock.
// Writes the waiting frames, then `fresh` from `first` on, while the
// connection takes them without waiting, up to `limit`: a message is
// written whole or not at all. Where in `fresh` it stopped.
std::size_t writeFrames(OlaConnection& c, const DmxUniverseFrames& fresh, std::size_t first,
                        HostTime now, std::chrono::milliseconds limit) {
    const HostTime end = now + limit;
    const int fd = c.socket->WriteDescriptor();
    // Many universes' messages go out as few segments as they fill, not one
    // each with olad woken for every one: the first at once, as alone, then
    // a push every few dozen, so that olad takes the first universes in
    // while the last are written.
    const Corked corked(fd, c.outbox.waiting() + fresh.size() - first > 1);
    std::size_t next = first;
    for (std::size_t written = 0;; ++written) {
        const auto* frame = c.outbox.next();
        const bool waited = frame != nullptr;
        if (!waited && next < fresh.size()) {
            frame = &fresh[next];
        }
        if (frame == nullptr) {
            break;
        }
        if (written == 1 || (written > 0 && written % PUSH_EVERY == 0)) {
            corked.push();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        if (!writableWithin(fd, std::max(left, {}))) {
            break;
        }
        c.client->SendDMX(frame->first, bufferOf(frame->second), ola::client::SendDMXArgs());
        if (limit > std::chrono::milliseconds::zero()) {
            now = HostClock::now();
        }
        if (waited) {
            c.outbox.taken(now);
        } else {
            ++next;
        }
    }
    return next;
}

void writeWaiting(OlaConnection& c, HostTime now, std::chrono::milliseconds limit) {
    writeFrames(c, {}, 0, now, limit);
}

// Appends what the writer's socket pair holds.
void takeWritten(int fd, std::string& bytes) {
    std::array<char, READ_CHUNK> chunk{};
    for (;;) {
        const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (got <= 0) {
            return;
        }
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

// How many messages `bytes` holds when they are whole messages of OLA's
// protocol, each after its four bytes (little-endian) of version and size;
// 0 when the last is cut short.
std::size_t wholeMessages(std::string_view bytes) {
    constexpr std::size_t HEADER = 4;
    constexpr std::uint32_t SIZE_BITS = 0x0fffffff;
    std::size_t count = 0;
    while (!bytes.empty()) {
        if (bytes.size() < HEADER) {
            return 0;
        }
        std::uint32_t header = 0;
        for (std::size_t i = HEADER; i-- > 0;) {
            header = (header << 8U) | static_cast<std::uint8_t>(bytes[i]);
        }
        const std::size_t size = HEADER + (header & SIZE_BITS);
        if (bytes.size() < size) {
            return 0;
        }
        bytes.remove_prefix(size);
        ++count;
    }
    return count;
}

bool ask(OlaConnection& c, unsigned universe, HostTime now) {
    if (!writableWithin(c.socket->WriteDescriptor(), {})) {
        return false;
    }
    c.client->FetchDMX(universe, ola::NewSingleCallback(&c, &OlaConnection::onFetched));
    c.outbox.asked(now);
    return true;
}

// One frame into the outbox, then out as far as the connection takes it.
bool sendAt(OlaConnection& c, const DmxUniverseFrames& frames, HostTime now,
            std::chrono::milliseconds limit) {
    // A close from olad's side shows as the socket turning readable; take
    // it in before writing, so a frame never goes out on a dead connection.
    c.selectServer.RunOnce(ola::TimeInterval(0, 0));
    if (c.closed) {
        return false;
    }
    // Behind frames still waiting, the new ones wait too, each in place of
    // its universe's older one; else they go straight out, and only those
    // the connection had no room for wait.
    std::size_t first = 0;
    if (!c.outbox.empty()) {
        for (; first < frames.size(); ++first) {
            c.outbox.put(frames[first].first, frames[first].second, now);
        }
    }
    const std::size_t stopped = writeFrames(c, frames, first, now, limit);
    if (limit > std::chrono::milliseconds::zero()) {
        now = HostClock::now();
    }
    for (std::size_t left = stopped; left < frames.size(); ++left) {
        c.outbox.put(frames[left].first, frames[left].second, now);
    }
    if (!frames.empty() && c.outbox.askDue(now)) {
        ask(c, frames.front().first, now);
    }
    return !c.closed && !c.outbox.silent(now);
}

}  // namespace

std::string lostConnectionMessage(const DmxServer& server) {
    return "vantorel: the connection to olad at " + quotedText(serverName(server)) + " was lost";
}

OlaLink::OlaLink(std::unique_ptr<OlaConnection> connection) : connection_(std::move(connection)) {}
OlaLink::OlaLink(OlaLink&& other) noexcept = default;
OlaLink& OlaLink::operator=(OlaLink&& other) noexcept = default;

OlaLink::~OlaLink() {
    if (connection_ && connection_->outbox.awaitingAnswer()) {
        // OLA's client frees a question's pending answer only when the
        // answer comes, even when the client goes or olad closes the
        // connection: a connection with a question olad never answered
        // (stopped, or gone before answering) is kept until the process ends.
        static OlaConnection* unanswered = nullptr;
        connection_->keptBefore = unanswered;
        unanswered = connection_.release();
        return;
    }
    if (connection_ && connection_->client) {
        connection_->client->SetCloseHandler(nullptr);
        connection_->client->Stop();
        if (!connection_->closed) {
            delete connection_->closeHandler;  // NOLINT(cppcoreguidelines-owning-memory)
        }
    }
}

int connectToOlad(const DmxServer& server, std::string& why, std::chrono::milliseconds limit) {
    const std::optional<ServerAddress> address = resolve(server);
    if (!address) {
        why = "cannot find the address of " + quotedText(server.host);
        return -1;
    }
    const int fd = connectWithin(*address, limit);
    if (fd < 0) {
        why = "cannot reach olad at " + quotedText(serverName(server));
    }
    return fd;
}

std::optional<OlaLink> OlaLink::connect(const DmxServer& server, std::string& why,
                                        std::chrono::milliseconds limit) {
    const std::string where = quotedText(serverName(server));
    const int fd = connectToOlad(server, why, limit);
    if (fd < 0) {
        return std::nullopt;
    }
    auto connection = std::make_unique<OlaConnection>();
    connection->socket = std::make_unique<ola::network::TCPSocket>(fd);
    // Each frame is one small write that must leave at once, not wait for
    // the answer to the one before.
    connection->socket->SetNoDelay();
    connection->client = std::make_unique<ola::client::OlaClient>(connection->socket.get());
    if (!connection->client->Setup()) {
        why = "cannot talk to olad at " + where;
        return std::nullopt;
    }
    OlaConnection* raw = connection.get();
    connection->closeHandler = ola::NewSingleCallback(raw, &OlaConnection::onClosed);
    connection->client->SetCloseHandler(connection->closeHandler);
    connection->selectServer.AddReadDescriptor(connection->socket.get());
    return OlaLink(std::move(connection));
}

bool OlaLink::send(const DmxUniverseFrames& frames, HostTime now) {
    return sendAt(*connection_, frames, now, {});
}

bool OlaLink::sendWithin(const DmxUniverseFrames& frames, std::chrono::milliseconds limit) {
    return sendAt(*connection_, frames, HostClock::now(), limit);
}

bool OlaLink::settle(unsigned universe, std::chrono::milliseconds limit) {
    OlaConnection& c = *connection_;
    const HostTime end = HostClock::now() + limit;
    // The frames still waiting go first, the question after them.
    writeWaiting(c, HostClock::now(), limit);
    bool asked = c.outbox.empty() && ask(c, universe, HostClock::now());
    while (!asked && !c.closed && HostClock::now() < end) {
        c.selectServer.RunOnce(ola::TimeInterval(0, RUN_ONCE_MICROS));
        writeWaiting(c, HostClock::now(), {});
        asked = c.outbox.empty() && ask(c, universe, HostClock::now());
    }
    while (c.outbox.awaitingAnswer() && !c.closed && HostClock::now() < end) {
        c.selectServer.RunOnce(ola::TimeInterval(0, RUN_ONCE_MICROS));
    }
    return asked && !c.outbox.awaitingAnswer() && !c.closed;
}

bool OlaLink::answering(HostTime now) {
    OlaConnection& c = *connection_;
    c.selectServer.RunOnce(ola::TimeInterval(0, 0));
    return !c.closed && !c.outbox.silent(now);
}

std::optional<HostTime> OlaLink::silentFrom() const {
    return connection_->outbox.silentFrom();
}

void OlaLink::neverWaitToWrite() {
    const int fd = connection_->socket->WriteDescriptor();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

std::string OlaLink::encodedFrames(
    const std::vector<std::pair<unsigned, std::vector<std::uint8_t>>>& frames) {
    // A second client writes the same messages into a socket pair of our
    // own. Its question is never answered, so the client and its pending
    // answer are kept until the process ends rather than dropped unfinished.
    static auto* const kept = new std::vector<std::unique_ptr<MessageWriter>>;
    MessageWriter* writer = kept->emplace_back(std::make_unique<MessageWriter>()).get();
    if (!writer->near.Init()) {
        return {};
    }
    writer->far.reset(writer->near.OppositeEnd());
    writer->client = std::make_unique<ola::client::OlaClient>(&writer->near);
    if (!writer->client->Setup()) {
        return {};
    }
    // The pair holds only some thousands of bytes: each message is taken
    // out before the next goes in, or the client would drop what finds no
    // room.
    std::string bytes;
    for (const auto& [universe, frame] : frames) {
        writer->client->SendDMX(universe, bufferOf(frame), ola::client::SendDMXArgs());
        takeWritten(writer->far->ReadDescriptor(), bytes);
    }
    if (!frames.empty()) {
        writer->client->FetchDMX(frames.front().first,
                                 ola::NewSingleCallback(&OlaConnection::onUnanswered));
        takeWritten(writer->far->ReadDescriptor(), bytes);
    }
    return wholeMessages(bytes) == frames.size() + (frames.empty() ? 0 : 1) ? bytes : std::string{};
}

void OlaLink::listen(unsigned universe, HostTime now) {
    OlaConnection* raw = connection_.get();
    connection_->client->SetDMXCallback(ola::NewCallback(raw, &OlaConnection::onFrame));
    // A question like any other: its pending answer is freed only when it comes.
    connection_->outbox.asked(now);
    connection_->client->RegisterUniverse(
        universe, ola::client::REGISTER, ola::NewSingleCallback(raw, &OlaConnection::onRegistered));
}

bool OlaLink::receive(std::chrono::milliseconds timeout) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    connection_->selectServer.RunOnce(ola::TimeInterval(micros / 1000000, micros % 1000000));
    return !connection_->closed;
}

int OlaLink::descriptor() const {
    return connection_->socket->ReadDescriptor();
}

std::optional<std::vector<std::uint8_t>> OlaLink::takeFrame() {
    if (connection_->frames.empty()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> frame = std::move(connection_->frames.front());
    connection_->frames.pop_front();
    return frame;
}

}  // namespace vantorel
