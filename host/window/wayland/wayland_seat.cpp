/*
 * Turns the compositor's seat events into a queue of decoded key presses, and hides the pointer's
 * cursor. The listener tables at the top hold plain functions that cast `data` back to the seat
 * and hand the event to one of its methods. A capabilities event makes or drops the keyboard and
 * pointer; a keymap event must then have brought a keymap that compiled before a key can be read,
 * and until then key events add no press. Presses pass through press(), which also sets the repeat
 * going, and repeatUntil() adds a repeat to the same queue once its time has come.
 */
#include "host/window/wayland/wayland_seat.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace vantorel {

namespace {

// wl_seat version 5 brings wl_keyboard.release and wl_pointer.release,
// 4 the repeat information.
constexpr std::uint32_t SEAT_VERSION = 5;
// Objects made from the seat take its version, so this one threshold serves the seat, the keyboard
// and the pointer. Below it they are destroyed on the client's side only.
constexpr std::uint32_t SEAT_RELEASE_VERSION = 5;

// `data` is the pointer given with each listener. It stays good because the seat lives on the
// heap, cannot be copied, and gives up its protocol objects in its destructor.
WaylandSeat& seatOf(void* data) {
    return *static_cast<WaylandSeat*>(data);
}

void noteCapabilities(void* data, wl_seat* /*seat*/, std::uint32_t capabilities) {
    seatOf(data).capabilitiesChanged(capabilities);
}
void ignoreSeatName(void* /*data*/, wl_seat* /*seat*/, const char* /*name*/) {}
constexpr wl_seat_listener SEAT_LISTENER{noteCapabilities, ignoreSeatName};

// The descriptor belongs to the receiver from here: keymapGiven closes it on each of its paths.
void noteKeymap(void* data, wl_keyboard* /*keyboard*/, std::uint32_t format, std::int32_t fd,
                std::uint32_t size) {
    seatOf(data).keymapGiven(format, fd, size);
}
void noteEnter(void* data, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
               wl_surface* /*surface*/, wl_array* keys) {
    seatOf(data).keyEntered(keys);
}
void noteLeave(void* data, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
               wl_surface* /*surface*/) {
    seatOf(data).keyLeft();
}
void noteKey(void* data, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
             std::uint32_t /*time*/, std::uint32_t key, std::uint32_t state) {
    seatOf(data).keyChanged(key, state);
}
void noteModifiers(void* data, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                   std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                   std::uint32_t group) {
    seatOf(data).modifiersChanged(depressed, latched, locked, group);
}
void noteRepeat(void* data, wl_keyboard* /*keyboard*/, std::int32_t rate, std::int32_t delay) {
    seatOf(data).repeatGiven(rate, delay);
}
// The functions stand in the order of the protocol's events: keymap, enter, leave, key, modifiers,
// repeat_info.
constexpr wl_keyboard_listener KEYBOARD_LISTENER{noteKeymap, noteEnter,     noteLeave,
                                                 noteKey,    noteModifiers, noteRepeat};

void notePointerEnter(void* data, wl_pointer* /*pointer*/, std::uint32_t serial,
                      wl_surface* /*surface*/, wl_fixed_t /*x*/, wl_fixed_t /*y*/) {
    seatOf(data).pointerEntered(serial);
}
// Events of no interest still get an empty function, since libwayland ends the program when an
// event arrives for an empty slot.
void ignorePointerLeave(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*serial*/,
                        wl_surface* /*surface*/) {}
void ignoreMotion(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*time*/, wl_fixed_t /*x*/,
                  wl_fixed_t /*y*/) {}
void ignoreButton(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*serial*/,
                  std::uint32_t /*time*/, std::uint32_t /*button*/, std::uint32_t /*state*/) {}
void ignoreAxis(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*time*/,
                std::uint32_t /*axis*/, wl_fixed_t /*value*/) {}
void ignoreFrame(void* /*data*/, wl_pointer* /*pointer*/) {}
void ignoreAxisSource(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*source*/) {}
void ignoreAxisStop(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*time*/,
                    std::uint32_t /*axis*/) {}
void ignoreAxisDiscrete(void* /*data*/, wl_pointer* /*pointer*/, std::uint32_t /*axis*/,
                        std::int32_t /*discrete*/) {}
constexpr wl_pointer_listener POINTER_LISTENER{
    notePointerEnter,
    ignorePointerLeave,
    ignoreMotion,
    ignoreButton,
    ignoreAxis,
    ignoreFrame,
    ignoreAxisSource,
    ignoreAxisStop,
    ignoreAxisDiscrete,
    // axis_value120 comes with wl_pointer version 8, which is not asked for.
    nullptr,
};

}  // namespace

// Null when the xkb context or the seat cannot be had; the destructor then frees whichever of the
// two was made. The version is the lower of the offered one and SEAT_VERSION: asking for more than
// offered is a protocol error, and a newer version could send events the listener tables have no
// function for.
std::unique_ptr<WaylandSeat> WaylandSeat::bind(wl_registry* registry, std::uint32_t globalName,
                                               std::uint32_t version) {
    std::unique_ptr<WaylandSeat> seat(new WaylandSeat);
    seat->globalName_ = globalName;
    seat->context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    seat->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, globalName, &wl_seat_interface,
                                                         std::min(version, SEAT_VERSION)));
    if (seat->context_ == nullptr || seat->seat_ == nullptr) {
        return nullptr;
    }
    wl_seat_add_listener(seat->seat_, &SEAT_LISTENER, seat.get());
    return seat;
}

WaylandSeat::~WaylandSeat() {
    dropKeyboard();
    if (pointer_ != nullptr) {
        if (wl_pointer_get_version(pointer_) >= SEAT_RELEASE_VERSION) {
            wl_pointer_release(pointer_);
        } else {
            wl_pointer_destroy(pointer_);
        }
    }
    if (seat_ != nullptr) {
        if (wl_seat_get_version(seat_) >= SEAT_RELEASE_VERSION) {
            wl_seat_release(seat_);
        } else {
            wl_seat_destroy(seat_);
        }
    }
    if (state_ != nullptr) {
        xkb_state_unref(state_);
    }
    if (keymap_ != nullptr) {
        xkb_keymap_unref(keymap_);
    }
    if (context_ != nullptr) {
        xkb_context_unref(context_);
    }
}

// The event carries the whole set of capabilities, not a change, so it is compared with what is
// already held. Going from 3 (pointer and keyboard) to 1 drops the keyboard and leaves the pointer
// as it is; a repeated 3 makes no second keyboard.
void WaylandSeat::capabilitiesChanged(std::uint32_t capabilities) {
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (keyboard && keyboard_ == nullptr) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        if (keyboard_ != nullptr) {
            wl_keyboard_add_listener(keyboard_, &KEYBOARD_LISTENER, this);
        }
    } else if (!keyboard) {
        dropKeyboard();
    }
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (pointer && pointer_ == nullptr) {
        pointer_ = wl_seat_get_pointer(seat_);
        if (pointer_ != nullptr) {
            wl_pointer_add_listener(pointer_, &POINTER_LISTENER, this);
        }
    } else if (!pointer && pointer_ != nullptr) {
        if (wl_pointer_get_version(pointer_) >= SEAT_RELEASE_VERSION) {
            wl_pointer_release(pointer_);
        } else {
            wl_pointer_destroy(pointer_);
        }
        // Null again, so that the next event with the pointer bit makes a new pointer.
        pointer_ = nullptr;
    }
}

// The keyboard goes; its keymap and state stay for the next one, which
// brings a keymap of its own before its first key.
void WaylandSeat::dropKeyboard() {
    stopRepeat();
    altsDown_ = {};
    heldAtEnter_.clear();
    if (keyboard_ == nullptr) {
        return;
    }
    // Set only past the null check: a seat that starts without a keyboard reports that too, and
    // its first keyboard must not count as one that came back.
    cameBack_ = true;
    if (wl_keyboard_get_version(keyboard_) >= SEAT_RELEASE_VERSION) {
        wl_keyboard_release(keyboard_);
    } else {
        wl_keyboard_destroy(keyboard_);
    }
    keyboard_ = nullptr;
}

// Compiles the new keymap and makes its state before touching the ones in use, so a failure at any
// step leaves the old pair working.
void WaylandSeat::keymapGiven(std::uint32_t format, int fd, std::uint32_t size) {
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
        close(fd);
        return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // A mapping outlives its descriptor, so the descriptor can go at once, whether or not mmap
    // succeeded.
    close(fd);
    if (text == MAP_FAILED) {
        return;
    }
    // The keymap is a string of `size` bytes, its last one the NUL.
    xkb_keymap* keymap =
        xkb_keymap_new_from_buffer(context_, static_cast<const char*>(text), size - 1,
                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    xkb_state* state = keymap != nullptr ? xkb_state_new(keymap) : nullptr;
    if (state == nullptr) {
        if (keymap != nullptr) {
            xkb_keymap_unref(keymap);
        }
        return;  // the keymap before stays
    }
    // The key that repeats is kept as a keycode, which may mean another key in the new keymap. The
    // new state also starts with no modifiers, until the next modifiers event sets them.
    stopRepeat();
    if (state_ != nullptr) {
        xkb_state_unref(state_);
    }
    if (keymap_ != nullptr) {
        xkb_keymap_unref(keymap_);
    }
    keymap_ = keymap;
    state_ = state;
}

void WaylandSeat::keyEntered(const wl_array* keys) {
    // Keys held as the window takes the keyboard were pressed for someone
    // else, unless the keyboard itself has just come: a held Alt is an Alt
    // either way.
    const bool pressedHere = std::exchange(cameBack_, false);
    altsDown_ = {};
    heldAtEnter_.clear();
    if (state_ == nullptr) {
        return;
    }
    const auto* held = static_cast<const std::uint32_t*>(keys->data);
    // The array's size is in bytes: 8 bytes are two keys.
    for (std::size_t i = 0; i < keys->size / sizeof(std::uint32_t); ++i) {
        noteAlt(xkbKeycodeOf(held[i]), true);
        if (pressedHere) {
            heldAtEnter_.push_back(xkbKeycodeOf(held[i]));
        }
    }
}

// Releases made while another window has the focus do not arrive here, so held keys are forgotten
// at once. Presses already queued stay.
void WaylandSeat::keyLeft() {
    stopRepeat();
    altsDown_ = {};
    heldAtEnter_.clear();
}

// Usually runs from modifiersChanged. The calls from keyChanged and presses() make sure that held
// keys are queued before a newer key, and before the queue is looked at. The list is emptied even
// without a keymap, so no key is read twice.
void WaylandSeat::readHeldKeys() {
    if (state_ != nullptr) {
        for (const xkb_keycode_t keycode : heldAtEnter_) {
            press(keycode);
        }
    }
    heldAtEnter_.clear();
}

// The xkb Alt modifier does not tell left from right, so the sides are tracked by key. The state
// must not be null; both callers check it first.
void WaylandSeat::noteAlt(xkb_keycode_t keycode, bool pressed) {
    switch (altSideOf(state_, keycode)) {
        case AltSide::LEFT:
            altsDown_.left = pressed;
            break;
        case AltSide::RIGHT:
            altsDown_.right = pressed;
            break;
        case AltSide::NONE:
            break;
    }
}

void WaylandSeat::keyChanged(std::uint32_t key, std::uint32_t state) {
    readHeldKeys();
    const bool pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    const xkb_keycode_t keycode = xkbKeycodeOf(key);
    if (!pressed) {
        // Only the release of the repeating key ends the repeat. With A held and then B, B
        // repeats; letting A go changes nothing, and letting B go stops it without A starting
        // again.
        if (repeatKey_ == keycode) {
            stopRepeat();
        }
        if (state_ != nullptr) {
            noteAlt(keycode, false);
        }
        return;
    }
    if (state_ == nullptr) {
        return;  // no keymap yet: the key cannot be read
    }
    noteAlt(keycode, true);
    press(keycode);
}

void WaylandSeat::press(xkb_keycode_t keycode) {
    presses_.push_back(xkbPress(state_, keycode, altsDown_, false));
    // A key the keymap marks as not repeating ends a repeat under way, as does any press while the
    // rate is 0. Otherwise the newest key takes the repeat over, first due after the delay, 600 ms
    // by default.
    if (repeatRate_ > 0 && xkb_keymap_key_repeats(keymap_, keycode) != 0) {
        repeatKey_ = keycode;
        repeatAt_ = HostClock::now() + std::chrono::milliseconds{repeatDelayMs_};
    } else {
        stopRepeat();
    }
}

void WaylandSeat::modifiersChanged(std::uint32_t depressed, std::uint32_t latched,
                                   std::uint32_t locked, std::uint32_t group) {
    if (state_ != nullptr) {
        // The group goes in as the locked layout, with the depressed and latched layouts 0. The
        // update comes before the held keys are read, so that they are decoded with these
        // modifiers.
        xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, group);
    }
    readHeldKeys();
}

// Negative values count as 0. A new rate takes effect when the next repeat is scheduled; a new
// delay, at the next press.
void WaylandSeat::repeatGiven(std::int32_t rate, std::int32_t delay) {
    repeatRate_ = std::max(rate, 0);
    repeatDelayMs_ = std::max(delay, 0);
    if (repeatRate_ == 0) {
        stopRepeat();
    }
}

// A program that looked at its keys late gets one repeat, not the backlog.
void WaylandSeat::repeatUntil(HostTime now) {
    if (!repeatKey_ || !repeatAt_ || *repeatAt_ > now || state_ == nullptr || repeatRate_ <= 0) {
        return;
    }
    // The key is decoded afresh with the modifiers of now: let Shift go while A repeats, and the
    // repeats that follow are small letters.
    presses_.push_back(xkbPress(state_, *repeatKey_, altsDown_, true));
    // At 25 a second the interval is 40 ms. A repeat due at 600 and taken at 605 puts the next at
    // max(640, 625) = 640, which keeps the beat; taken at 1000, it puts the next at max(640, 1020)
    // = 1020, and those missed are dropped.
    const HostDuration interval =
        std::chrono::duration_cast<HostDuration>(std::chrono::seconds{1}) / repeatRate_;
    *repeatAt_ = std::max(*repeatAt_ + interval, now + interval / 2);
}

// Both go together: nextRepeat() shows only the time, and a time left behind would announce a
// repeat that never comes.
void WaylandSeat::stopRepeat() {
    repeatKey_.reset();
    repeatAt_.reset();
}

void WaylandSeat::pointerEntered(std::uint32_t serial) {
    // No cursor over the windows: the strobe is the whole screen.
    if (pointer_ != nullptr) {
        // A null surface hides the cursor. The request needs the serial of the enter, and is made
        // at each enter because the cursor is undefined until the client sets it.
        wl_pointer_set_cursor(pointer_, serial, nullptr, 0, 0);
    }
}

}  // namespace vantorel
