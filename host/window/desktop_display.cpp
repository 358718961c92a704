/*
 * Picks displays by their number, knows them again after the desktop has changed, and words them
 * for the user. wantedDisplays turns a choice such as chosenDisplays returns, with the full list
 * it came from, into records that isWanted later checks a new list against. Nothing is kept
 * between calls.
 */
#include "host/window/desktop_display.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vantorel {

std::optional<std::vector<DesktopDisplay>> chosenDisplays(
    const std::vector<DesktopDisplay>& displays, const std::vector<int>& numbers,
    std::string& why) {
    if (numbers.empty()) {
        return displays;
    }
    std::vector<DesktopDisplay> chosen;
    for (const int number : numbers) {
        // Numbers count from 1: with two displays, 2 reads index 1, while 0 and 3 are refused. One
        // bad number drops the whole choice; a repeated one picks its display twice.
        if (number < 1 || number > static_cast<int>(displays.size())) {
            why = "there is no display " + std::to_string(number) + " (the desktop has " +
                  std::to_string(displays.size()) + "; see --list-displays)";
            return std::nullopt;
        }
        chosen.push_back(displays[static_cast<std::size_t>(number - 1)]);
    }
    return chosen;
}

std::vector<WantedDisplay> wantedDisplays(const std::vector<DesktopDisplay>& all,
                                          const std::vector<DesktopDisplay>& chosen) {
    std::vector<WantedDisplay> wanted;
    for (const DesktopDisplay& display : chosen) {
        // The count includes the display itself, so only more than 1 means a shared name. Two
        // displays with an empty name share one too.
        const auto sameName = std::count_if(all.begin(), all.end(), [&](const DesktopDisplay& d) {
            return d.name == display.name;
        });
        wanted.push_back(WantedDisplay{display.name, display.x, display.y, sameName > 1});
    }
    return wanted;
}

bool isWanted(const DesktopDisplay& display, const std::vector<WantedDisplay>& wanted) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const WantedDisplay& w) {
        return w.name == display.name && (!w.byPlace || (w.x == display.x && w.y == display.y));
    });
}

bool sameDisplay(const DesktopDisplay& a, const DesktopDisplay& b) {
    // The number and refresh rate are left out: a display renumbered because another went is still
    // the same.
    return a.name == b.name && a.x == b.x && a.y == b.y && a.width == b.width &&
           a.height == b.height;
}

std::string displayLine(const DesktopDisplay& display) {
    std::string line = std::to_string(display.number) + ": " +
                       (display.name.empty() ? "(no name)" : display.name) + " at " +
                       std::to_string(display.x) + "," + std::to_string(display.y) + " " +
                       std::to_string(display.width) + "x" + std::to_string(display.height);
    if (display.refreshRate > 0) {
        line += " " + std::to_string(display.refreshRate) + " Hz";
    } else {
        line += " (refresh unknown)";
    }
    return line;
}

void reportWindows(std::size_t windows, HostDuration slowest) {
    const char* asked = std::getenv("VANTOREL_WINDOW_INFO");
    // Set but empty counts as not set.
    if (asked == nullptr || *asked == '\0') {
        return;
    }
    std::fprintf(stderr, "vantorel: %zu window(s); one refresh of the slowest display: %.1f ms\n",
                 windows, std::chrono::duration<double, std::milli>(slowest).count());
}

HostDuration refreshOf(int refreshRate) {
    if (refreshRate <= 0) {
        return REFRESH_60_HZ;
    }
    // Converted before dividing: whole seconds divided by 75 would give 0.
    return std::chrono::duration_cast<HostDuration>(std::chrono::seconds{1}) / refreshRate;
}

}  // namespace vantorel
