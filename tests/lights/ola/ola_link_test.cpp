#include "lights/ola/ola_link.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <thread>

namespace vantorel {
namespace {

using namespace std::chrono_literals;

// A listening socket on the loopback interface standing in for olad: it
// takes the connection and what is written to it, and answers nothing.
class SilentServer {
public:
    explicit SilentServer(int family) : fd_(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_storage address{};
        socklen_t size = 0;
        if (family == AF_INET6) {
            auto& six = reinterpret_cast<sockaddr_in6&>(address);
            six.sin6_family = AF_INET6;
            six.sin6_addr = in6addr_loopback;
            size = sizeof six;
        } else {
            auto& four = reinterpret_cast<sockaddr_in&>(address);
            four.sin_family = AF_INET;
            four.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            size = sizeof four;
        }
        auto* raw = reinterpret_cast<sockaddr*>(&address);
        if (fd_ < 0 || ::bind(fd_, raw, size) != 0 || ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, raw, &size) != 0) {
            return;
        }
        port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                         : reinterpret_cast<sockaddr_in&>(address).sin_port);
    }
    ~SilentServer() {
        closeConnection();
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::uint16_t port() const { return port_; }
    // Takes the connection and reads what came; the number of bytes.
    std::size_t takeWhatCame() {
        if (connection_ < 0) {
            connection_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        }
        std::size_t total = 0;
        std::array<char, 4096> chunk{};
        pollfd readable{connection_, POLLIN, 0};
        while (::poll(&readable, 1, 200) == 1) {
            const ssize_t got = ::recv(connection_, chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (got <= 0) {
                break;
            }
            total += static_cast<std::size_t>(got);
        }
        return total;
    }
    void closeConnection() {
        if (connection_ >= 0) {
            ::close(connection_);
            connection_ = -1;
        }
    }

private:
    int fd_;
    int connection_ = -1;
    std::uint16_t port_ = 0;
};

// olad gone while the question sent with a frame waits for its answer: the
// link sees the close, and nothing it holds is lost to the process (the
// sanitizer build's leak check runs at this test's exit).
TEST(OlaLink, ClosedWhileAQuestionWaitsLosesNothing) {
    SilentServer server(AF_INET);
    ASSERT_NE(server.port(), 0);
    std::string why;
    {
        std::optional<OlaLink> link = OlaLink::connect({"127.0.0.1", server.port()}, why);
        ASSERT_TRUE(link) << why;
        EXPECT_TRUE(link->send({{1, {255, 0, 0, 255}}}, HostClock::now()));
        EXPECT_GT(server.takeWhatCame(), 0U);
        server.closeConnection();
        bool open = true;
        for (int i = 0; i < 100 && open; ++i) {
            open = link->send({{1, {0, 0, 0, 0}}}, HostClock::now());
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_FALSE(open);
    }
}

// Many universes sent while the connection has no room: what it cannot
// take waits, the newest frame of each universe once, and goes out with the
// next call once olad reads again.
TEST(OlaLink, FramesWithoutRoomWaitAndGoOutLater) {
    SilentServer server(AF_INET);
    ASSERT_NE(server.port(), 0);
    std::string why;
    std::optional<OlaLink> link = OlaLink::connect({"127.0.0.1", server.port()}, why);
    ASSERT_TRUE(link) << why;
    link->neverWaitToWrite();
    constexpr unsigned UNIVERSES = 1000;
    DmxUniverseFrames frames;
    for (unsigned universe = 1; universe <= UNIVERSES; ++universe) {
        frames.emplace_back(universe, std::vector<std::uint8_t>(DMX_UNIVERSE_CHANNELS, 255));
    }
    // Far more than the kernel holds for a reader that does not read.
    constexpr int SENDS = 60;
    for (int i = 0; i < SENDS; ++i) {
        ASSERT_TRUE(link->send(frames, HostClock::now())) << i;
    }
    const std::size_t first = server.takeWhatCame();
    EXPECT_LT(first, SENDS * UNIVERSES * DMX_UNIVERSE_CHANNELS);
    EXPECT_TRUE(link->send({}, HostClock::now()));
    const std::size_t later = server.takeWhatCame();
    EXPECT_GT(later, 0U);
    EXPECT_LE(later, UNIVERSES * (DMX_UNIVERSE_CHANNELS + 64));
}

// A follower's link whose olad goes before it answers the registration.
TEST(OlaLink, ClosedBeforeTheRegistrationIsAnsweredLosesNothing) {
    SilentServer server(AF_INET);
    ASSERT_NE(server.port(), 0);
    std::string why;
    {
        std::optional<OlaLink> link = OlaLink::connect({"127.0.0.1", server.port()}, why);
        ASSERT_TRUE(link) << why;
        link->listen(1, HostClock::now());
        EXPECT_GT(server.takeWhatCame(), 0U);
        server.closeConnection();
        bool open = true;
        for (int i = 0; i < 100 && open; ++i) {
            open = link->receive(10ms);
        }
        EXPECT_FALSE(open);
    }
}

// What a signal writes to turn the lights off: a message for each universe
// and the question, however many universes there are.
TEST(OlaLink, EncodesTheFramesOfEveryUniverse) {
    SilentServer server(AF_INET);
    ASSERT_NE(server.port(), 0);
    std::string why;
    std::optional<OlaLink> link = OlaLink::connect({"127.0.0.1", server.port()}, why);
    ASSERT_TRUE(link) << why;
    for (const unsigned universes : {1U, 30U, 300U, 1024U}) {
        std::vector<std::pair<unsigned, std::vector<std::uint8_t>>> frames;
        for (unsigned universe = 1; universe <= universes; ++universe) {
            frames.emplace_back(universe, std::vector<std::uint8_t>(DMX_UNIVERSE_CHANNELS, 0));
        }
        const std::string bytes = link->encodedFrames(frames);
        EXPECT_GT(bytes.size(), universes * DMX_UNIVERSE_CHANNELS) << universes;
        // The last universe's number is in there, after the frames before it.
        EXPECT_LT(bytes.size(), universes * (DMX_UNIVERSE_CHANNELS + 64) + 64) << universes;
    }
}

TEST(OlaLink, ReachesAnIpv6Address) {
    SilentServer server(AF_INET6);
    if (server.port() == 0) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    std::string why;
    const std::optional<DmxServer> named =
        parseDmxServer("[::1]:" + std::to_string(server.port()), why);
    ASSERT_TRUE(named) << why;
    std::optional<OlaLink> link = OlaLink::connect(*named, why);
    ASSERT_TRUE(link) << why;
    EXPECT_TRUE(link->send({{1, {255, 0, 0, 255}}}, HostClock::now()));
    EXPECT_GT(server.takeWhatCame(), 0U);
}

}  // namespace
}  // namespace vantorel
