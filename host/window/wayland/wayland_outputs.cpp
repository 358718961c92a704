/*
 * Keeps a description of each monitor, fed by wl_output and xdg-output events, and turns it into
 * the DesktopDisplay the rest of the program uses. bindOutput() creates the record and attaches
 * the listeners, describeWithXdgOutput() adds the second source, and the events then write
 * straight into the fields. displaysOf() leaves an output out until wl_output.done has marked it
 * described, as its fields may be half filled before that. The listeners hold the record's
 * address, so it must stay in place for as long as its proxies live.
 */
#include "host/window/wayland/wayland_outputs.hpp"

#include <wayland-client.h>
#include <xdg-output-unstable-v1-client-protocol.h>

#include <algorithm>

namespace vantorel {

namespace {

// The wl_output version this program speaks: 4 brings the output's name.
constexpr std::uint32_t OUTPUT_VERSION = 4;
// wl_output.release exists from this version on; a proxy bound lower may only be destroyed on this
// side.
constexpr std::uint32_t OUTPUT_RELEASE_VERSION = 3;
constexpr int MILLIHERTZ_PER_HERTZ = 1000;

WaylandOutput& outputOf(void* data) {
    return *static_cast<WaylandOutput*>(data);
}

void noteGeometry(void* data, wl_output* /*output*/, std::int32_t x, std::int32_t y,
                  std::int32_t /*physicalWidth*/, std::int32_t /*physicalHeight*/,
                  std::int32_t /*subpixel*/, const char* /*make*/, const char* model,
                  std::int32_t transform) {
    WaylandOutput& output = outputOf(data);
    output.x = x;
    output.y = y;
    output.model = model != nullptr ? model : "";
    output.transform = transform;
    output.changed = true;
}

void noteMode(void* data, wl_output* /*output*/, std::uint32_t flags, std::int32_t width,
              std::int32_t height, std::int32_t refresh) {
    // An output may list modes it is not using; taking one would give a wrong size and refresh
    // rate.
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) {
        return;
    }
    WaylandOutput& output = outputOf(data);
    output.modeWidth = width;
    output.modeHeight = height;
    output.refreshMillihertz = refresh;
    output.changed = true;
}

// Closes a batch of events. It comes after later changes too, so `described` stays true while
// `changed` is raised again.
void noteDone(void* data, wl_output* /*output*/) {
    outputOf(data).described = true;
    outputOf(data).changed = true;
}

void noteScale(void* data, wl_output* /*output*/, std::int32_t factor) {
    // logicalWidth() and logicalHeight() divide by the scale, so it is kept at 1 or more.
    outputOf(data).scale = std::max(1, factor);
    outputOf(data).changed = true;
}

void noteName(void* data, wl_output* /*output*/, const char* name) {
    outputOf(data).name = name != nullptr ? name : "";
}

void noteDescription(void* /*data*/, wl_output* /*output*/, const char* /*description*/) {}

constexpr wl_output_listener OUTPUT_LISTENER{noteGeometry, noteMode, noteDone,
                                             noteScale,    noteName, noteDescription};

void ignoreLogicalPosition(void* /*data*/, zxdg_output_v1* /*output*/, std::int32_t /*x*/,
                           std::int32_t /*y*/) {}
void ignoreLogicalSize(void* /*data*/, zxdg_output_v1* /*output*/, std::int32_t /*width*/,
                       std::int32_t /*height*/) {}
void ignoreXdgDone(void* /*data*/, zxdg_output_v1* /*output*/) {}
void noteXdgName(void* data, zxdg_output_v1* /*output*/, const char* name) {
    outputOf(data).xdgName = name != nullptr ? name : "";
}
void ignoreXdgDescription(void* /*data*/, zxdg_output_v1* /*output*/, const char* /*description*/) {
}

constexpr zxdg_output_v1_listener XDG_OUTPUT_LISTENER{
    ignoreLogicalPosition, ignoreLogicalSize, ignoreXdgDone, noteXdgName, ignoreXdgDescription};

// The mode's size is that of the unturned panel, so a quarter turn swaps its sides: 1920x1080
// turned by 90 is 1080 wide and 1920 high. A half turn or a plain flip leaves them as they are.
bool turnedSideways(int transform) {
    return transform == WL_OUTPUT_TRANSFORM_90 || transform == WL_OUTPUT_TRANSFORM_270 ||
           transform == WL_OUTPUT_TRANSFORM_FLIPPED_90 ||
           transform == WL_OUTPUT_TRANSFORM_FLIPPED_270;
}

}  // namespace

// The xdg-output extends the wl_output and goes first. The version tested is the one bound, not
// the one the compositor offered.
WaylandOutput::~WaylandOutput() {
    if (xdgOutput != nullptr) {
        zxdg_output_v1_destroy(xdgOutput);
    }
    if (output != nullptr) {
        if (wl_output_get_version(output) >= OUTPUT_RELEASE_VERSION) {
            wl_output_release(output);
        } else {
            wl_output_destroy(output);
        }
    }
}

int WaylandOutput::width() const {
    return turnedSideways(transform) ? modeHeight : modeWidth;
}

int WaylandOutput::height() const {
    return turnedSideways(transform) ? modeWidth : modeHeight;
}

// The record is on the heap and its address is the listener's data, so the unique_ptr may be moved
// into a list without disturbing the events.
std::unique_ptr<WaylandOutput> bindOutput(wl_registry* registry, std::uint32_t globalName,
                                          std::uint32_t version) {
    auto output = std::make_unique<WaylandOutput>();
    output->globalName = globalName;
    output->output = static_cast<wl_output*>(wl_registry_bind(
        registry, globalName, &wl_output_interface, std::min(version, OUTPUT_VERSION)));
    if (output->output == nullptr) {
        return nullptr;
    }
    wl_output_add_listener(output->output, &OUTPUT_LISTENER, output.get());
    return output;
}

// May be called whichever of the output and the manager was announced first: without a manager, or
// with an xdg-output already there, it does nothing.
void describeWithXdgOutput(WaylandOutput& output, zxdg_output_manager_v1* manager) {
    if (manager == nullptr || output.xdgOutput != nullptr) {
        return;
    }
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(manager, output.output);
    if (output.xdgOutput != nullptr) {
        zxdg_output_v1_add_listener(output.xdgOutput, &XDG_OUTPUT_LISTENER, &output);
    }
}

DesktopDisplay displayOf(const WaylandOutput& output, int number) {
    DesktopDisplay display;
    display.number = number;
    display.name = !output.name.empty() ? output.name : output.xdgName;
    display.x = output.x;
    display.y = output.y;
    display.width = output.width();
    display.height = output.height();
    // Rounds to the nearest hertz instead of cutting off: 59940 gives 60440 / 1000 = 60, where
    // plain division would give 59.
    display.refreshRate =
        (output.refreshMillihertz + MILLIHERTZ_PER_HERTZ / 2) / MILLIHERTZ_PER_HERTZ;
    return display;
}

// Numbers count the outputs taken, not their places in the list: with the second of three still
// undescribed, the first and third become 1 and 2.
std::vector<DesktopDisplay> displaysOf(const std::vector<std::unique_ptr<WaylandOutput>>& outputs) {
    std::vector<DesktopDisplay> displays;
    for (const std::unique_ptr<WaylandOutput>& output : outputs) {
        if (output->described) {
            displays.push_back(displayOf(*output, static_cast<int>(displays.size()) + 1));
        }
    }
    return displays;
}

}  // namespace vantorel
