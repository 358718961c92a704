#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "host/window/wayland/xkb_keys.hpp"
#include "platform/clock.hpp"

struct wl_seat;
struct wl_keyboard;
struct wl_pointer;
struct wl_registry;
struct wl_array;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace vantorel {

// The compositor's seat: its keyboard, read through xkbcommon onto the PC
// keyboard, and its pointer, whose cursor the windows hide. Keyboards come
// and go with the seat's capabilities (a Bluetooth keyboard that
// reconnects, a virtual keyboard per key): the keymap and its state are
// replaced only by a keymap that compiled, and a keyboard's events reach
// the seat only while it is there, so nothing reads a keymap that is gone.
// Wayland leaves key repeat to the client: the compositor says how fast
// (repeat_info), and the host's waits end at the next repeat.
//
// A keyboard that comes back (after one went) may bring a key that is
// already down: the compositor sends the press before the program could ask
// for the new keyboard, and the keyboard's first enter lists the key as
// held (a virtual keyboard made for one key, a keyboard plugged in with a
// key pressed). A compositor sends a keyboard's first enter to the window
// that has the focus, so that key was pressed on the window and is read as
// a press. At the program's start, and when the focus comes from another
// window, keys held were pressed for someone else (the Enter that started
// the program) and are not.
class WaylandSeat {
public:
    static std::unique_ptr<WaylandSeat> bind(wl_registry* registry, std::uint32_t globalName,
                                             std::uint32_t version);
    WaylandSeat(const WaylandSeat&) = delete;
    WaylandSeat& operator=(const WaylandSeat&) = delete;
    ~WaylandSeat();

    std::uint32_t globalName() const { return globalName_; }
    // The presses read so far, oldest first.
    std::deque<XkbPress>& presses() {
        readHeldKeys();
        return presses_;
    }
    // When the key held repeats next; nullopt while none repeats.
    std::optional<HostTime> nextRepeat() const { return repeatAt_; }
    // Adds the repeats due by `now` to the presses.
    void repeatUntil(HostTime now);
    // Whether a keyboard is there now.
    bool hasKeyboard() const { return keyboard_ != nullptr; }

    // The listeners' work: what the compositor said.
    void capabilitiesChanged(std::uint32_t capabilities);
    void keymapGiven(std::uint32_t format, int fd, std::uint32_t size);
    void keyEntered(const wl_array* keys);
    void keyLeft();
    void keyChanged(std::uint32_t key, std::uint32_t state);
    void modifiersChanged(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                          std::uint32_t group);
    void repeatGiven(std::int32_t rate, std::int32_t delay);
    void pointerEntered(std::uint32_t serial);

private:
    WaylandSeat() = default;
    void dropKeyboard();
    void noteAlt(xkb_keycode_t keycode, bool pressed);
    void press(xkb_keycode_t keycode);
    void readHeldKeys();
    void stopRepeat();

    std::uint32_t globalName_ = 0;
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    AltKeys altsDown_;
    // A keyboard went: the next one's first enter brings keys pressed on
    // the window.
    bool cameBack_ = false;
    // Keys held at such an enter, read once the modifiers that follow it
    // have come.
    std::vector<xkb_keycode_t> heldAtEnter_;
    // Keys a second; 0: no repeat. The defaults until the compositor says.
    std::int32_t repeatRate_ = 25;
    std::int32_t repeatDelayMs_ = 600;
    std::optional<xkb_keycode_t> repeatKey_;
    std::optional<HostTime> repeatAt_;
    std::deque<XkbPress> presses_;
};

}  // namespace vantorel
