#include "host/window/wayland/shm_buffers.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-server.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vantorel {
namespace {

// A compositor in the test's own process, on a socket pair, with wl_shm
// and nothing else: it sees every wl_buffer the program makes and gives
// each back (release) when the test says so. Both ends run on the test's
// one thread: pump() carries requests and events across.
class ShmCompositor {
public:
    ShmCompositor() {
        server_ = wl_display_create();
        wl_display_init_shm(server_);
        int fds[2] = {-1, -1};
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        client_ = wl_client_create(server_, fds[0]);
        created_.notify = &ShmCompositor::noteCreated;
        wl_client_add_resource_created_listener(client_, &created_);
        display_ = wl_display_connect_to_fd(fds[1]);
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &REGISTRY, this);
        pump();
    }
    ShmCompositor(const ShmCompositor&) = delete;
    ShmCompositor& operator=(const ShmCompositor&) = delete;
    ~ShmCompositor() {
        if (shm_ != nullptr) {
            wl_shm_destroy(shm_);
        }
        wl_registry_destroy(registry_);
        wl_display_disconnect(display_);
        wl_display_destroy_clients(server_);
        wl_display_destroy(server_);
    }

    wl_shm* shm() const { return shm_; }
    // The program's buffers the compositor holds now.
    std::size_t buffers() {
        pump();
        return buffers_.size();
    }
    // The compositor is done with `buffer`.
    void release(const ShmBuffer& buffer) {
        pump();
        const std::uint32_t id = wl_proxy_get_id(reinterpret_cast<wl_proxy*>(buffer.buffer));
        for (wl_resource* resource : buffers_) {
            if (wl_resource_get_id(resource) == id) {
                wl_buffer_send_release(resource);
            }
        }
        pump();
    }

    // Requests to the compositor, its answers back, until neither side has
    // more to say.
    void pump() {
        for (int round = 0; round < 4; ++round) {
            wl_display_flush(display_);
            wl_event_loop_dispatch(wl_display_get_event_loop(server_), 0);
            wl_display_flush_clients(server_);
            while (wl_display_prepare_read(display_) != 0) {
                wl_display_dispatch_pending(display_);
            }
            pollfd readable{wl_display_get_fd(display_), POLLIN, 0};
            if (poll(&readable, 1, 0) > 0) {
                wl_display_read_events(display_);
            } else {
                wl_display_cancel_read(display_);
            }
            wl_display_dispatch_pending(display_);
        }
    }

private:
    static void noteGlobal(void* data, wl_registry* registry, std::uint32_t name,
                           const char* interface, std::uint32_t /*version*/) {
        auto& self = *static_cast<ShmCompositor*>(data);
        if (std::strcmp(interface, wl_shm_interface.name) == 0) {
            self.shm_ =
                static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        }
    }
    static void ignoreRemoved(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}
    static constexpr wl_registry_listener REGISTRY{noteGlobal, ignoreRemoved};

    struct Tracked {
        wl_listener destroyed;
        ShmCompositor* owner;
    };
    static void noteCreated(wl_listener* listener, void* data) {
        auto* resource = static_cast<wl_resource*>(data);
        if (std::strcmp(wl_resource_get_class(resource), "wl_buffer") != 0) {
            return;
        }
        ShmCompositor* self = wl_container_of(listener, self, created_);
        self->buffers_.push_back(resource);
        auto* tracked = new Tracked{{}, self};
        tracked->destroyed.notify = &ShmCompositor::noteDestroyed;
        wl_resource_add_destroy_listener(resource, &tracked->destroyed);
    }
    static void noteDestroyed(wl_listener* listener, void* data) {
        Tracked* tracked = wl_container_of(listener, tracked, destroyed);
        auto& list = tracked->owner->buffers_;
        list.erase(std::remove(list.begin(), list.end(), static_cast<wl_resource*>(data)),
                   list.end());
        delete tracked;
    }

    wl_display* server_ = nullptr;
    wl_client* client_ = nullptr;
    wl_listener created_{};
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    std::vector<wl_resource*> buffers_;
};

constexpr std::uint32_t OPAQUE = 0xFF000000U;

// The window's part: a buffer drawn and attached is the compositor's
// until it says otherwise.
ShmBuffer* takePicture(PictureBuffers& buffers, ShmCompositor& compositor, LineRange& stale) {
    ShmBuffer* buffer = buffers.free(compositor.shm(), stale);
    if (buffer != nullptr) {
        buffers.drawn(*buffer);
        buffer->busy = true;
    }
    return buffer;
}

TEST(PictureBuffers, AtMostThreeEachReusedOnceReleasedWithTheLinesItLacks) {
    ShmCompositor compositor;
    ASSERT_NE(compositor.shm(), nullptr);
    {
        PictureBuffers buffers;
        buffers.resize(64, 48);
        LineRange stale;
        ShmBuffer* first = takePicture(buffers, compositor, stale);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(stale.first, 0);
        EXPECT_EQ(stale.end, WindowPicture::HEIGHT);
        ShmBuffer* second = takePicture(buffers, compositor, stale);
        ShmBuffer* third = takePicture(buffers, compositor, stale);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(third, nullptr);
        EXPECT_NE(first, second);
        EXPECT_NE(second, third);
        // All three are the compositor's: no fourth is made.
        EXPECT_EQ(takePicture(buffers, compositor, stale), nullptr);
        EXPECT_EQ(compositor.buffers(), 3U);

        buffers.changed({10, 20});
        compositor.release(*second);
        EXPECT_FALSE(second->busy);
        EXPECT_EQ(takePicture(buffers, compositor, stale), second);
        EXPECT_EQ(stale.first, 10);
        EXPECT_EQ(stale.end, 20);
        EXPECT_EQ(compositor.buffers(), 3U);
        EXPECT_EQ(second->width, 64);
        EXPECT_EQ(second->height, 48);
    }
    // The window gone, its buffers go.
    EXPECT_EQ(compositor.buffers(), 0U);
}

TEST(PictureBuffers, AColourIsFilledOnceAndKeptWhileThePictureHasRoom) {
    ShmCompositor compositor;
    PictureBuffers buffers;
    buffers.resize(32, 24);
    constexpr std::uint32_t WHITE = 0xFFFFFF;
    bool filled = true;
    ShmBuffer* flash = buffers.freeFor(compositor.shm(), WHITE, filled);
    ASSERT_NE(flash, nullptr);
    EXPECT_FALSE(filled);
    buffers.filled(*flash, WHITE);
    flash->busy = true;
    compositor.release(*flash);

    // Shown again: the same buffer, already filled.
    EXPECT_EQ(buffers.freeFor(compositor.shm(), WHITE, filled), flash);
    EXPECT_TRUE(filled);
    EXPECT_TRUE(std::all_of(flash->pixels, flash->pixels + 32 * 24,
                            [](std::uint32_t p) { return p == (OPAQUE | WHITE); }));
    // The picture takes a buffer of its own while there is room, so the
    // colour stays filled.
    LineRange stale;
    ShmBuffer* picture = takePicture(buffers, compositor, stale);
    EXPECT_NE(picture, flash);
    EXPECT_EQ(buffers.freeFor(compositor.shm(), WHITE, filled), flash);
    EXPECT_TRUE(filled);
    // With no room left the colour's buffer is drawn over, and is then no
    // longer that colour's.
    takePicture(buffers, compositor, stale);
    EXPECT_EQ(takePicture(buffers, compositor, stale), flash);
    EXPECT_EQ(stale.first, 0);
    EXPECT_EQ(stale.end, WindowPicture::HEIGHT);
    flash->busy = false;
    buffers.freeFor(compositor.shm(), WHITE, filled);
    EXPECT_FALSE(filled);
}

TEST(PictureBuffers, ANewSizeDropsEveryBuffer) {
    ShmCompositor compositor;
    PictureBuffers buffers;
    buffers.resize(64, 48);
    LineRange stale;
    takePicture(buffers, compositor, stale);
    takePicture(buffers, compositor, stale);
    EXPECT_EQ(compositor.buffers(), 2U);
    // The same size keeps them.
    buffers.resize(64, 48);
    EXPECT_EQ(compositor.buffers(), 2U);

    buffers.resize(80, 60);
    EXPECT_EQ(compositor.buffers(), 0U);
    ShmBuffer* resized = takePicture(buffers, compositor, stale);
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(resized->width, 80);
    EXPECT_EQ(resized->height, 60);
    EXPECT_EQ(stale.first, 0);
    EXPECT_EQ(stale.end, WindowPicture::HEIGHT);
    EXPECT_EQ(compositor.buffers(), 1U);
}

}  // namespace
}  // namespace vantorel
