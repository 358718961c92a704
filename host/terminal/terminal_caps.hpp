#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/terminal/terminal_keys.hpp"
#include "host/terminal/terminfo.hpp"

namespace vantorel {

enum class ColorDepth : std::uint8_t { COLORS_16, COLORS_256, TRUE_COLOR };

// How one colour change reaches every background cell of the terminal at once.
enum class BackgroundMethod : std::uint8_t {
    // Background cells are written in the terminal's default colours, which
    // OSC 10 and OSC 11 change for the whole screen.
    DEFAULT_COLORS,
    // The Linux console: the same with its palette entries 7 and 0 (ESC ] P).
    LINUX_PALETTE,
    // Every cell carries its own colours; a colour change rewrites them all.
    REPAINT,
};

// What the host found out about the terminal at start.
struct TerminalCaps {
    ColorDepth depth = ColorDepth::COLORS_16;
    BackgroundMethod background = BackgroundMethod::REPAINT;
    bool linuxConsole = false;
    bool alternateScreen = true;   // it has one to draw on and leave again
    bool cursorVisibility = true;  // its cursor can be hidden and shown
    bool kittyKeyboard = false;    // it answered the kitty keyboard query
    bool answersQueries = false;   // it answered the device attributes query
    // The terminal's own default colours as its OSC 10 and 11 replies gave
    // them (e.g. "rgb:ffff/ffff/ffff"), to be set again at the end; empty
    // when the terminal did not tell.
    std::string savedForeground;
    std::string savedBackground;
};

ColorDepth colorDepthFor(const TerminfoEntry& entry, std::string_view colorTerm);
bool isLinuxConsole(std::string_view term);
// What the terminfo entry of `term` tells (COLORTERM adds the direct colour
// most terminals leave out of it); none, with the reason in `why`, for a
// terminal the picture cannot be drawn on.
std::optional<TerminalCaps> capsFromTerminfo(const std::string& term, std::string_view colorTerm,
                                             int fd, std::string& why);

// The queries of the probe: the default foreground and background, the kitty
// keyboard flags, and last the device attributes, which every terminal
// answers, so their reply ends the wait for the others.
constexpr std::string_view PROBE_QUERIES = "\x1b]10;?\x1b\\\x1b]11;?\x1b\\\x1b[?u\x1b[c";
// Asked when the first probe gave no colours: a multiplexer without an
// attached client does not know the colours, yet takes them when set.
constexpr std::string_view SET_AND_QUERY_COLORS =
    "\x1b]10;#aaaaaa\x1b\\\x1b]11;#000000\x1b\\\x1b]11;?\x1b\\\x1b[c";
constexpr std::string_view RESET_DEFAULT_COLORS = "\x1b]110\x1b\\\x1b]111\x1b\\";
constexpr std::string_view QUERY_DEFAULT_COLORS = "\x1b]10;?\x1b\\\x1b]11;?\x1b\\\x1b[c";

// The replies to one round of queries, gathered event by event.
struct ProbeReplies {
    bool deviceAttributes = false;
    bool kittyFlags = false;
    std::optional<std::string> foreground;
    std::optional<std::string> background;

    // Takes one event; false when it was no reply (a key typed meanwhile).
    bool take(const TerminalEvent& event);
};

}  // namespace vantorel
