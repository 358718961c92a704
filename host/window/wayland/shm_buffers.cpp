/*
 * Gives a window up to three shared-memory pixel buffers and picks which one the next picture or
 * plain colour goes into. A caller sets the size with resize, takes a buffer from free or freeFor,
 * and reports what it put there through drawn or filled; those two calls keep each slot's stale
 * lines and colour true. A buffer with busy set is passed over until the compositor's release
 * event clears the flag.
 */
#include "host/window/wayland/shm_buffers.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>

namespace vantorel {

namespace {

constexpr std::size_t PIXEL_BYTES = sizeof(std::uint32_t);

void noteReleased(void* data, wl_buffer* /*buffer*/) {
    static_cast<ShmBuffer*>(data)->busy = false;
}

// libwayland keeps the pointer to this table, not a copy, so it needs static storage.
constexpr wl_buffer_listener BUFFER_LISTENER{noteReleased};

}  // namespace

std::unique_ptr<ShmMemory> ShmMemory::make(wl_shm* shm, std::size_t bytes) {
    // The destructor tests each member against its unset value, so every early return below frees
    // just what was acquired by then.
    std::unique_ptr<ShmMemory> memory(new ShmMemory);
    memory->fd_ = memfd_create("vantorel-picture", MFD_CLOEXEC);
    if (memory->fd_ < 0) {
        return nullptr;
    }
    int truncated = 0;
    do {
        truncated = ftruncate(memory->fd_, static_cast<off_t>(bytes));
    } while (truncated != 0 && errno == EINTR);
    if (truncated != 0) {
        return nullptr;
    }
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory->fd_, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    // Stored only after the MAP_FAILED test: that value is not null, and the destructor would pass
    // it to munmap.
    memory->memory_ = mapped;
    memory->bytes_ = bytes;
    memory->pool_ = wl_shm_create_pool(shm, memory->fd_, static_cast<std::int32_t>(bytes));
    return memory->pool_ != nullptr ? std::move(memory) : nullptr;
}

ShmMemory::~ShmMemory() {
    if (pool_ != nullptr) {
        wl_shm_pool_destroy(pool_);
    }
    if (memory_ != nullptr) {
        munmap(memory_, bytes_);
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

wl_buffer* ShmMemory::buffer(std::size_t offset, int width, int height, int stride) {
    return wl_shm_pool_create_buffer(pool_, static_cast<std::int32_t>(offset), width, height,
                                     stride, WL_SHM_FORMAT_XRGB8888);
}

std::uint32_t* ShmMemory::pixels(std::size_t offset) const {
    // The offset counts bytes but the pointer steps by pixels: byte 4096 is pixel 1024.
    return static_cast<std::uint32_t*>(memory_) + offset / PIXEL_BYTES;
}

ShmBuffer::ShmBuffer(wl_buffer* made, std::uint32_t* memory, int bufferWidth, int bufferHeight)
    : buffer(made), pixels(memory), width(bufferWidth), height(bufferHeight) {
    // The listener holds this address, so the object must stay where it is; destroying the
    // wl_buffer ends its events.
    wl_buffer_add_listener(buffer, &BUFFER_LISTENER, this);
}

ShmBuffer::~ShmBuffer() {
    if (buffer != nullptr) {
        // The compositor may still hold it: it keeps its own mapping of the
        // memory, which the program no longer writes.
        wl_buffer_destroy(buffer);
    }
}

void PictureBuffers::resize(int width, int height) {
    if (width == width_ && height == height_) {
        return;
    }
    // Busy buffers go too. In each slot the buffer is declared after its memory and so is
    // destroyed before it.
    slots_.clear();
    width_ = width;
    height_ = height;
}

void PictureBuffers::changed(LineRange lines) {
    for (Slot& slot : slots_) {
        slot.stale.add(lines.first, lines.end);
    }
}

// A free buffer, the colours' last: a run's colours stay filled while the
// menu's picture has a buffer of its own.
PictureBuffers::Slot* PictureBuffers::freeSlot(wl_shm* shm, bool keepColors) {
    Slot* found = nullptr;
    for (Slot& slot : slots_) {
        if (!slot.buffer->busy &&
            (found == nullptr || (keepColors && found->color && !slot.color))) {
            found = &slot;
        }
    }
    const bool room = slots_.size() < static_cast<std::size_t>(MOST) && width_ > 0 && height_ > 0;
    // With keepColors, a free coloured slot is given up only when no further one can be made: two
    // free coloured slots lead to a third, while with three slots an uncoloured free one is
    // preferred.
    if ((found != nullptr && !(keepColors && found->color && room)) || !room) {
        return found;
    }
    const int stride = width_ * static_cast<int>(PIXEL_BYTES);
    Slot slot;
    slot.memory = ShmMemory::make(shm, static_cast<std::size_t>(stride) * height_);
    wl_buffer* buffer = slot.memory ? slot.memory->buffer(0, width_, height_, stride) : nullptr;
    if (buffer == nullptr) {
        // Without new memory, this falls back on the free coloured slot, or null if there was
        // none.
        return found;
    }
    slot.buffer = std::make_unique<ShmBuffer>(buffer, slot.memory->pixels(0), width_, height_);
    // May move the slots, so a Slot pointer from an earlier call is void; the ShmBuffer itself
    // stays put on the heap.
    slots_.push_back(std::move(slot));
    return &slots_.back();
}

ShmBuffer* PictureBuffers::free(wl_shm* shm, LineRange& stale) {
    Slot* slot = freeSlot(shm, true);
    if (slot == nullptr) {
        return nullptr;
    }
    stale = slot->stale;
    return slot->buffer.get();
}

ShmBuffer* PictureBuffers::freeFor(wl_shm* shm, std::uint32_t rgb, bool& filled) {
    for (Slot& slot : slots_) {
        // A slot without a colour never equals rgb. If the matching buffer is busy, another gets
        // filled with the same colour.
        if (slot.color == rgb && !slot.buffer->busy) {
            filled = true;
            return slot.buffer.get();
        }
    }
    filled = false;
    Slot* slot = freeSlot(shm, true);
    return slot != nullptr ? slot->buffer.get() : nullptr;
}

void PictureBuffers::filled(const ShmBuffer& buffer, std::uint32_t rgb) {
    for (Slot& slot : slots_) {
        if (slot.buffer.get() == &buffer) {
            // Opaque: a compositor that keeps the alpha byte of an XRGB
            // buffer (weston's headless screenshots) would see nothing.
            constexpr std::uint32_t OPAQUE = 0xFF000000U;
            std::fill_n(slot.buffer->pixels, static_cast<std::size_t>(width_) * height_,
                        OPAQUE | rgb);
            // Kept without the opaque bits, as freeFor compares it with the caller's plain value.
            slot.color = rgb;
            // The fill overwrote every picture line, so the next picture must redraw them all.
            slot.stale = {0, WindowPicture::HEIGHT};
        }
    }
}

void PictureBuffers::drawn(const ShmBuffer& buffer) {
    for (Slot& slot : slots_) {
        if (slot.buffer.get() == &buffer) {
            slot.stale = {};
            slot.color.reset();
        }
    }
}

}  // namespace vantorel
