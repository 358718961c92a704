#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/window/window_picture.hpp"

struct wl_buffer;
struct wl_shm;
struct wl_shm_pool;

namespace vantorel {

// Shared memory for wl_shm buffers: one memfd mapped into the program,
// handed to the compositor as a wl_shm_pool once, its buffers at offsets.
class ShmMemory {
public:
    // Null when the memory cannot be had.
    static std::unique_ptr<ShmMemory> make(wl_shm* shm, std::size_t bytes);
    ShmMemory(const ShmMemory&) = delete;
    ShmMemory& operator=(const ShmMemory&) = delete;
    ~ShmMemory();

    // A buffer of XRGB8888 pixels at `offset`, which stays the program's.
    wl_buffer* buffer(std::size_t offset, int width, int height, int stride);
    std::uint32_t* pixels(std::size_t offset) const;

private:
    ShmMemory() = default;
    void* memory_ = nullptr;
    std::size_t bytes_ = 0;
    int fd_ = -1;
    wl_shm_pool* pool_ = nullptr;
};

// One wl_buffer and its pixels, and whether the compositor still reads it:
// its release event, which comes with the next dispatch, clears `busy`.
struct ShmBuffer {
    // Takes `made` and listens for its release.
    ShmBuffer(wl_buffer* made, std::uint32_t* memory, int bufferWidth, int bufferHeight);
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Attached and not yet released: its pixels are the compositor's.
    bool busy = false;
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;
    ~ShmBuffer();
};

// The buffers a window's picture is drawn into, all of the window's size:
// made as they are needed, at most three (one shown, one on its way, one
// being drawn), each reused once the compositor releases it, all dropped
// when the size changes. Each knows the picture lines changed since it was
// drawn last, so a reused buffer is brought up to date line by line. A
// picture of one colour (a strobe run's screen, a follower's) fills a
// buffer that keeps it: shown again, that colour needs no drawing, so a
// run's flash and rest are each filled once and then only attached.
class PictureBuffers {
public:
    static constexpr int MOST = 3;

    // Drops every buffer when the size is not theirs.
    void resize(int width, int height);
    // Lines of the picture changed: every buffer has to draw them again.
    void changed(LineRange lines);
    // A buffer the compositor does not read for the picture, made if there
    // is room; null when all are busy or no memory can be had. `stale` is
    // set to the lines it lacks.
    ShmBuffer* free(wl_shm* shm, LineRange& stale);
    // The same for a picture of one colour; `filled` says whether the
    // buffer holds it already.
    ShmBuffer* freeFor(wl_shm* shm, std::uint32_t rgb, bool& filled);
    // The buffer was drawn up to date, or filled with `rgb`, and handed over.
    void drawn(const ShmBuffer& buffer);
    void filled(const ShmBuffer& buffer, std::uint32_t rgb);
    int width() const { return width_; }
    int height() const { return height_; }

private:
    struct Slot {
        std::unique_ptr<ShmMemory> memory;
        std::unique_ptr<ShmBuffer> buffer;
        LineRange stale{0, WindowPicture::HEIGHT};
        // The one colour it holds, when it holds a colour and no picture.
        std::optional<std::uint32_t> color;
    };
    Slot* freeSlot(wl_shm* shm, bool keepColors);
    std::vector<Slot> slots_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace vantorel
