#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/window/desktop_display.hpp"

struct wl_output;
struct wl_registry;
struct zxdg_output_v1;
struct zxdg_output_manager_v1;

namespace vantorel {

// One output (monitor) of the compositor, as its wl_output (and xdg-output,
// for a name where wl_output is older than version 4) describes it. The
// listeners write its fields; the host reads them after a dispatch.
struct WaylandOutput {
    std::uint32_t globalName = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    std::string name;     // wl_output version 4
    std::string xdgName;  // xdg-output version 2
    std::string model;
    int x = 0;
    int y = 0;
    int transform = 0;
    int modeWidth = 0;
    int modeHeight = 0;
    int refreshMillihertz = 0;
    int scale = 1;
    // Its first description is complete (wl_output.done).
    bool described = false;
    // Something of it changed since the host last looked.
    bool changed = false;

    WaylandOutput() = default;
    WaylandOutput(const WaylandOutput&) = delete;
    WaylandOutput& operator=(const WaylandOutput&) = delete;
    ~WaylandOutput();

    // The size of its picture in the compositor's pixels, as it is turned.
    int width() const;
    int height() const;
    // Its size in surface units: the compositor's pixels over its scale.
    int logicalWidth() const { return width() / scale; }
    int logicalHeight() const { return height() / scale; }
};

// Binds the output announced as `globalName` and listens to it.
std::unique_ptr<WaylandOutput> bindOutput(wl_registry* registry, std::uint32_t globalName,
                                          std::uint32_t version);
// Asks for the xdg-output of an output that has none yet.
void describeWithXdgOutput(WaylandOutput& output, zxdg_output_manager_v1* manager);

// The described outputs as the options number them: from 1, in the order
// the compositor announced them (as RandR lists an X server's outputs).
std::vector<DesktopDisplay> displaysOf(const std::vector<std::unique_ptr<WaylandOutput>>& outputs);
// The display an output is.
DesktopDisplay displayOf(const WaylandOutput& output, int number);

}  // namespace vantorel
