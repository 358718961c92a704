// The outside probe of bench/window_frames.sh: reads one pixel of the root
// window in a tight loop (GetImage 1x1), each read stamped with
// CLOCK_MONOTONIC when its reply came, and keeps a Present NotifyMSC asked
// for every frame of the root window's display, so the X server reports
// each frame's number and start (ust, the same clock). Writes, for SECONDS:
//   F msc ust_us          every frame
//   P t_us rrggbb         every change of the pixel
//   frame_probe X Y SECONDS OUT
#include <xcb/present.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

long long nowUs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: frame_probe X Y SECONDS OUT\n");
        return 2;
    }
    const auto x = static_cast<std::int16_t>(std::atoi(argv[1]));
    const auto y = static_cast<std::int16_t>(std::atoi(argv[2]));
    const long long end = nowUs() + static_cast<long long>(std::atof(argv[3]) * 1e6);
    std::FILE* out = std::fopen(argv[4], "w");
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (out == nullptr || xcb_connection_has_error(c) != 0) {
        std::fprintf(stderr, "frame_probe: no X server or no file\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_query_extension_reply_t* present = xcb_get_extension_data(c, &xcb_present_id);
    if (present == nullptr || present->present == 0) {
        std::fprintf(stderr, "frame_probe: the X server has no Present\n");
        return 1;
    }
    xcb_present_select_input(c, xcb_generate_id(c), root, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
    // Frame 0 has passed: the answer is the frame the display is in. Then
    // always four frames asked ahead, so that a probe late to ask never gets
    // an answer stamped when it asked instead of when the frame began.
    constexpr std::uint64_t AHEAD = 4;
    std::uint32_t serial = 1;
    xcb_present_notify_msc(c, root, serial, 0, 0, 0);
    xcb_flush(c);
    bool first = true;
    long long last = -1;
    while (nowUs() < end) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const auto* done = reinterpret_cast<xcb_present_complete_notify_event_t*>(event);
            if ((event->response_type & 0x7F) == XCB_GE_GENERIC &&
                done->extension == present->major_opcode &&
                done->event_type == XCB_PRESENT_COMPLETE_NOTIFY) {
                if (first) {
                    first = false;
                    for (std::uint64_t ahead = 1; ahead <= AHEAD; ++ahead) {
                        xcb_present_notify_msc(c, root, ++serial, done->msc + ahead, 0, 0);
                    }
                } else {
                    std::fprintf(out, "F %llu %llu\n", static_cast<unsigned long long>(done->msc),
                                 static_cast<unsigned long long>(done->ust));
                    xcb_present_notify_msc(c, root, ++serial, done->msc + AHEAD, 0, 0);
                }
                xcb_flush(c);
            }
            std::free(event);
        }
        const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(
                c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, 1, 1, ~0U), nullptr),
            &std::free);
        const long long at = nowUs();
        if (!image) {
            break;
        }
        std::uint32_t pixel = 0;
        const std::uint8_t* data = xcb_get_image_data(image.get());
        for (int i = 0; i < 3 && i < xcb_get_image_data_length(image.get()); ++i) {
            pixel |= static_cast<std::uint32_t>(data[i]) << (8 * i);
        }
        if (static_cast<long long>(pixel) != last) {
            std::fprintf(out, "P %lld %06x\n", at, pixel);
            last = pixel;
        }
    }
    std::fclose(out);
    xcb_disconnect(c);
    return 0;
}
