#pragma once

// The command line: what the user asked for, or the one line that says why
// the words make no sense.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_request.hpp"
#include "lights/dmx_frame.hpp"

namespace vantorel {

// The status of a command line that could not be understood.
constexpr int EXIT_USAGE = 2;

struct Options {
    // --window or --terminal, and --display.
    HostRequest host;
    bool help = false;
    bool version = false;
    // The lights the screen's background goes to, or the one a follower shows.
    std::vector<DmxPatch> dmx;
    std::optional<DmxPatch> followDmx;
    DmxServer dmxServer;
    // --dmx-hold: how long each colour sent to the lights stays at least
    // before the next, in milliseconds; 0 sends every change at once.
    int dmxHoldMs = 25;
    bool listDisplays = false;
    // --list-fixtures: the words every fixture listed has in its name; all
    // the fixtures for none. Nothing when the option was not given.
    std::optional<std::vector<std::string>> listFixtures;
    // --flash-hold: how long each colour of a strobe run stays at least, in
    // milliseconds; nullopt for the host's own (one refresh).
    std::optional<int> flashHoldMs;
    // --no-realtime: keep normal priority even where real-time is granted.
    bool realtime = true;
    // --timing-log: where each colour a strobe run shows is written down.
    std::string timingLog;
};

struct ParsedOptions {
    Options options;
    // The whole line for standard error, empty when the words were understood.
    std::string error;
};

// The words after the program's name. An option's value is the next word or
// follows an '=' ("--name VALUE", "--name=VALUE").
ParsedOptions parseOptions(const std::vector<std::string_view>& words);

// The text of --help, the options listed from the option table.
std::string usageText();

// The error line for a value an option cannot take; `expected` says what it
// takes ("a whole number of milliseconds from 0 to 1000").
std::string badValueError(std::string_view option, std::string_view value,
                          std::string_view expected);

// A whole number from `low` to `high` written in decimal digits only; false
// for anything else.
bool parseWholeNumber(std::string_view text, long low, long high, long& number);

}  // namespace vantorel
