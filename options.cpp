/*
 * Turns the words of the command line into an Options value or one error line, and builds the help
 * text. One table, OPTION_TABLE, drives both: parseOptions looks each word up in it, settles where
 * the value comes from and hands the row to applyOption, while usageText prints the same rows. The
 * helpers below applyOption's switch cases report by string, where empty means success, and the
 * loop stops at the first error. Rules that involve several options wait for checkServerHasLights,
 * after the loop, because options may come in whatever order the user likes.
 */
#include "options.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "lights/fixtures/fixture_library.hpp"
#include "lights/open_lights.hpp"
#include "platform/quoted_text.hpp"

namespace vantorel {

namespace {

// A new option needs an enumerator here, a row in OPTION_TABLE and a case in applyOption. Without
// the case the option would be accepted and do nothing, since that switch falls through to the
// empty string that means success.
enum class OptionId {
    WINDOW,
    TERMINAL,
    DISPLAY,
    LIST_DISPLAYS,
    LIST_FIXTURES,
    FLASH_HOLD,
    NO_REALTIME,
    TIMING_LOG,
    DMX,
    FOLLOW_DMX,
    DMX_SERVER,
    DMX_HOLD,
    HELP,
    VERSION
};

// The views point at string literals in the constexpr table, so a row and its texts stay valid for
// the whole run.
struct OptionRow {
    OptionId id;
    std::string_view name;
    // Empty for an option without a value; otherwise its placeholder in the help.
    std::string_view value;
    // Printed on one line after six spaces, so at most 74 characters fit an 80-column terminal.
    std::string_view help;
    // Empty when the option has no short form; findOption has to test for that, or an empty word
    // on the command line would match such a row.
    std::string_view shortName = {};
};

// The options in the order --help lists them. An option with a value names
// its placeholder in `value`; applyOption then gets the text and answers
// badValueError for a value it cannot take.
constexpr std::array OPTION_TABLE = {
    OptionRow{OptionId::WINDOW, "--window", "",
              "show the strobe in a full-screen window (needs a graphical display)"},
    OptionRow{OptionId::TERMINAL, "--terminal", "", "show the strobe in this terminal"},
    OptionRow{OptionId::DISPLAY, "--display", "LIST",
              "show the window only on these displays (e.g. 2 or 1,3; default all)"},
    OptionRow{OptionId::LIST_DISPLAYS, "--list-displays", "",
              "list the displays of the desktop, numbered for --display, and exit"},
    OptionRow{OptionId::FLASH_HOLD, "--flash-hold", "MS",
              "keep each flash and rest on the screen at least MS ms (0 to 1000)"},
    OptionRow{OptionId::NO_REALTIME, "--no-realtime", "",
              "keep normal priority even where real-time priority is granted"},
    OptionRow{OptionId::TIMING_LOG, "--timing-log", "FILE",
              "write when each colour of a strobe run was due and shown to FILE"},
    OptionRow{OptionId::DMX, "--dmx", "UNIVERSE[@CHANNEL][:FIXTURE|LAYOUT]",
              "also send the background colour through olad (repeatable)"},
    OptionRow{OptionId::FOLLOW_DMX, "--follow-dmx", "UNIVERSE[@CHANNEL][:FIXTURE|LAYOUT]",
              "show full screen the colour a universe carries, until a key"},
    OptionRow{OptionId::LIST_FIXTURES, "--list-fixtures", "[WORDS]",
              "list the library's fixture modes with all the words, and exit"},
    OptionRow{OptionId::DMX_SERVER, "--dmx-server", "HOST:PORT",
              "where olad listens (default localhost:9010; IPv6 as [::1]:9010)"},
    OptionRow{OptionId::DMX_HOLD, "--dmx-hold", "MS",
              "keep each colour sent to --dmx at least MS ms (0 to 1000, default 25)"},
    OptionRow{OptionId::HELP, "--help", "", "show this help and exit", "-h"},
    OptionRow{OptionId::VERSION, "--version", "",
              "show the version and the hosts built in, and exit"},
};

constexpr std::string_view TRY_HELP = "; try 'vantorel --help'";

// Gives the complete line, program name included, which main prints as it is. It is never empty,
// so callers can tell it from the empty string of success.
std::string usageError(std::string_view what) {
    return "vantorel: " + std::string(what) + std::string(TRY_HELP);
}

// Matches whole names only: abbreviations are unknown options, and a name must already be cut off
// at its '='. The pointer leads into the static table, so it needs no owner.
const OptionRow* findOption(std::string_view name) {
    for (const OptionRow& row : OPTION_TABLE) {
        if (row.name == name || (!row.shortName.empty() && row.shortName == name)) {
            return &row;
        }
    }
    return nullptr;
}

// Both hosts asked for is a contradiction, not a choice of the last one.
std::string askForHost(HostRequest& request, HostChoice choice) {
    // AUTOMATIC stands for no host asked for yet. Repeating the same option passes: --window
    // --window is accepted, --window --terminal is refused in either order.
    if (request.choice != HostChoice::AUTOMATIC && request.choice != choice) {
        return usageError("--window and --terminal cannot be used together");
    }
    request.choice = choice;
    return {};
}

// Overwrites `patch` in both outcomes: on failure it is left without a value and the parser's
// reason ends up in the error line. An empty result therefore guarantees that `patch` holds a
// value.
std::string applyPatch(std::optional<DmxPatch>& patch, std::string_view option,
                       std::string_view value) {
    std::string why;
    patch = parseFixturePatch(value, why);
    return patch ? std::string{} : badValueError(option, value, why);
}

std::string applyDmxOption(Options& options, OptionId id, std::string_view value) {
    // --dmx-server gets past this in a build without lights, but not to a run: neither option it
    // depends on can be applied there, so checkServerHasLights refuses it afterwards.
    if (!lightsBuiltIn() && id != OptionId::DMX_SERVER) {
        return "vantorel: this build has no DMX output or follower (OLA's client library was "
               "not found when it was built)";
    }
    std::optional<DmxPatch> patch;
    std::string why;
    // The two patch options return from inside their cases; only DMX_SERVER reaches the code after
    // the switch.
    switch (id) {
        case OptionId::DMX:
            // Tested here and, the other way round, under FOLLOW_DMX, because each case sees only
            // the options that came before it.
            if (options.followDmx) {
                return usageError("--dmx and --follow-dmx cannot be used together");
            }
            if (std::string error = applyPatch(patch, "--dmx", value); !error.empty()) {
                return error;
            }
            // The dereference relies on applyPatch having returned no error. Each --dmx adds a
            // patch, whereas a repeated --follow-dmx or --dmx-server replaces the earlier value.
            options.dmx.push_back(*patch);
            return {};
        case OptionId::FOLLOW_DMX:
            if (!options.dmx.empty()) {
                return usageError("--dmx and --follow-dmx cannot be used together");
            }
            return applyPatch(options.followDmx, "--follow-dmx", value);
        default:
            break;
    }
    if (std::optional<DmxServer> server = parseDmxServer(value, why)) {
        options.dmxServer = *server;
        return {};
    }
    return badValueError("--dmx-server", value, why);
}

// A comma-separated list of display numbers from 1; a number given twice
// counts once.
std::string applyDisplays(Options& options, std::string_view value) {
    // The bound also keeps the later narrowing from long to int exact.
    constexpr long MAX_DISPLAY = 99;
    std::vector<int> displays;
    std::string_view rest = value;
    for (;;) {
        const std::size_t comma = rest.find(',');
        long number = 0;
        // Without a comma, substr takes all that is left. An empty piece is no number, so "", "1,"
        // and "1,,3" are refused, while "1,3,1" gives 1 and 3, in the order first named.
        if (!parseWholeNumber(rest.substr(0, comma), 1, MAX_DISPLAY, number)) {
            return badValueError("--display", value,
                                 "display numbers from 1, separated by commas (see "
                                 "--list-displays)");
        }
        if (std::find(displays.begin(), displays.end(), number) == displays.end()) {
            displays.push_back(static_cast<int>(number));
        }
        // Has to come before the prefix is removed: npos + 1 wraps round to 0, which would remove
        // nothing and read the last number again without end.
        if (comma == rest.npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    // Reached only when the whole list was good; a second --display replaces the first list rather
    // than adding to it.
    options.host.displays = std::move(displays);
    return {};
}

// --flash-hold and --dmx-hold take the same values: a hold longer than a
// second would no longer be a strobe.
std::string applyHold(Options& options, const OptionRow& row, std::string_view value) {
    // The limit is also written out in the message below and in the help of both rows, so a change
    // has to be made in all of them.
    constexpr long MAX_HOLD_MS = 1000;
    long ms = 0;
    if (!parseWholeNumber(value, 0, MAX_HOLD_MS, ms)) {
        return badValueError(row.name, value, "a whole number of milliseconds from 0 to 1000");
    }
    // Every row but FLASH_HOLD is taken for the DMX hold, so applyOption must send only these two
    // here.
    if (row.id == OptionId::FLASH_HOLD) {
        options.flashHoldMs = static_cast<int>(ms);
    } else {
        options.dmxHoldMs = static_cast<int>(ms);
    }
    return {};
}

// Applies one option with its value (empty for an option without one); the
// error line, or empty.
std::string applyOption(Options& options, const OptionRow& row, std::string_view value) {
    switch (row.id) {
        case OptionId::DMX:
        case OptionId::FOLLOW_DMX:
        case OptionId::DMX_SERVER:
            return applyDmxOption(options, row.id, value);
        case OptionId::FLASH_HOLD:
        case OptionId::DMX_HOLD:
            return applyHold(options, row, value);
        case OptionId::WINDOW:
            return askForHost(options.host, HostChoice::WINDOW);
        case OptionId::TERMINAL:
            return askForHost(options.host, HostChoice::TERMINAL);
        case OptionId::DISPLAY:
            return applyDisplays(options, value);
        case OptionId::LIST_DISPLAYS:
            // Only noted here: main acts on the request once the whole line is parsed, so a
            // mistake in a later word still wins over it.
            options.listDisplays = true;
            return {};
        case OptionId::LIST_FIXTURES:
            break;  // takes the rest of the words: parseOptions
        case OptionId::NO_REALTIME:
            options.realtime = false;
            return {};
        case OptionId::TIMING_LOG:
            // An empty name can come from "--timing-log=". Stored, it would look to main like no
            // log asked for, and the run would go on without one.
            if (value.empty()) {
                return badValueError(row.name, value, "the name of a file");
            }
            options.timingLog = std::string(value);
            return {};
        case OptionId::HELP:
            options.help = true;
            return {};
        case OptionId::VERSION:
            options.version = true;
            return {};
    }
    return {};
}

// A server named for lights that no option asks for, or a hold for lights
// not sent to, is a mistake in the command line, not a setting to ignore.
std::string checkServerHasLights(const ParsedOptions& parsed, bool serverNamed, bool holdNamed) {
    const Options& options = parsed.options;
    // An error found in the loop comes first and is passed on unchanged. Requests that only print
    // something and exit are not held to the rules below.
    if (!parsed.error.empty() || options.help || options.version || options.listFixtures) {
        return parsed.error;
    }
    if (serverNamed && options.dmx.empty() && !options.followDmx) {
        return usageError("--dmx-server needs --dmx or --follow-dmx");
    }
    // A follower does not count here: --dmx-hold with --follow-dmx is refused, as the hold applies
    // to colours sent.
    if (holdNamed && options.dmx.empty()) {
        return usageError("--dmx-hold needs --dmx");
    }
    // A follower runs no strobe, so a log of one would be a file left empty.
    if (!options.timingLog.empty() && options.followDmx) {
        return usageError("--timing-log records a strobe run, which --follow-dmx does not have");
    }
    return {};
}

}  // namespace

// Expects the words without the program's own name. When `error` is set, the options hold whatever
// was applied before it and are not meant to be used.
ParsedOptions parseOptions(const std::vector<std::string_view>& words) {
    ParsedOptions parsed;
    bool serverNamed = false;
    bool holdNamed = false;
    for (std::size_t i = 0; i < words.size() && parsed.error.empty(); ++i) {
        std::string_view name = words[i];
        // Keeps "no value" apart from "empty value": "--window=" is refused for having a value,
        // "--window" is not.
        std::optional<std::string_view> value;
        // Splits at the first '=' only, so "--timing-log=a=b" names the file a=b. Words without
        // two leading dashes stay whole, which makes "-h=x" an unknown option.
        if (const std::size_t equals = name.find('=');
            name.starts_with("--") && equals != name.npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const OptionRow* row = findOption(name);
        // Handled ahead of the general rules because its value may be left out. Everything that
        // follows is a search word, so in "--list-fixtures --dmx 1" both "--dmx" and "1" are
        // looked for. The emplace marks the listing as asked for even with no words at all.
        if (row != nullptr && row->id == OptionId::LIST_FIXTURES) {
            // The words after it are what to look for, whatever they are.
            std::vector<std::string>& wanted = parsed.options.listFixtures.emplace();
            if (value) {
                wanted.emplace_back(*value);
            }
            // When the option is the last word, i + 1 equals the size and the range is empty.
            wanted.insert(wanted.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                          words.end());
            break;
        }
        // Must stay the first test, since the branches after it dereference `row`.
        if (row == nullptr) {
            parsed.error = usageError("unknown option " + quotedText(words[i]));
        } else if (row->value.empty() && value) {
            parsed.error = usageError("option " + quotedText(name) + " takes no value");
        } else if (!row->value.empty() && !value && i + 1 == words.size()) {
            parsed.error = usageError("option " + quotedText(name) + " needs a value (" +
                                      std::string(row->value) + ")");
        } else {
            if (!row->value.empty() && !value) {
                // Takes the next word whatever it looks like, and steps over it so the loop does
                // not read it as an option: "--display --window" fails as a bad display list. The
                // branch before has made sure that there is a next word.
                value = words[++i];
            }
            parsed.error = applyOption(parsed.options, *row, value.value_or(""));
            // Remembered apart from the options, which do not show whether a value was given or is
            // the default.
            serverNamed = serverNamed || row->id == OptionId::DMX_SERVER;
            holdNamed = holdNamed || row->id == OptionId::DMX_HOLD;
        }
    }
    parsed.error = checkServerHasLights(parsed, serverNamed, holdNamed);
    return parsed;
}

// `expected` follows the colon, so it should read on from there: either a description of valid
// values or the reason a parser gave.
std::string badValueError(std::string_view option, std::string_view value,
                          std::string_view expected) {
    return usageError("invalid value " + quotedText(value) + " for " + quotedText(option) + ": " +
                      std::string(expected));
}

// `number` is written only on success. Signs, spaces and other characters are refused, leading
// zeros are not: "007" is 7.
bool parseWholeNumber(std::string_view text, long low, long high, long& number) {
    // from_chars alone would let a leading minus through, so "-0" would pass as 0.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    long parsed = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // A number too large for a long comes back as a failure from from_chars, not as a wrapped
    // value, so it is refused like one above `high`.
    if (failure != std::errc{} || end != text.data() + text.size() || parsed < low ||
        parsed > high) {
        return false;
    }
    number = parsed;
    return true;
}

// Ends with a newline, as main writes it with fputs, which adds none.
std::string usageText() {
    std::string text =
        "Usage: vantorel [OPTION]...\n"
        "\n"
        "WARNING: Vantorel flashes the whole screen. Flashing light can trigger\n"
        "seizures in people with photosensitive epilepsy. Do not use it if you or\n"
        "anyone who can see the screen may be affected.\n"
        "\n"
        "A full-screen strobe light. It reads its setup from DIREVO.DAT in the\n"
        "current directory (one line: speed factor, flash colour, light colour,\n"
        "e.g. 1,15,5). A default setup file is installed as\n"
        "  " VANTOREL_DEFAULT_SETUP
        "\n"
        "\n"
        "Options:\n";
    // Each option's help on a line of its own under it, so no line of the
    // help is wider than an 80-column terminal.
    for (const OptionRow& row : OPTION_TABLE) {
        // A row gives two lines, such as "  --display LIST" and, indented below it, its help; an
        // option without a value has just its name on the first.
        text.append("  ").append(row.name);
        if (!row.value.empty()) {
            text.append(" ").append(row.value);
        }
        text.append("\n      ").append(row.help).append("\n");
    }
    // Unlike the list above, these notes do not come from the table: defaults and limits named in
    // them have to be kept in step by hand.
    text +=
        "\n"
        "DMX: FIXTURE names a fixture and its mode in the fixture library (Debian's\n"
        "qlcplus-data, and ~/.qlcplus/fixtures), as MAKER/MODEL/MODE: case, spaces\n"
        "and dashes do not count, and the maker, a model's end or the mode may be\n"
        "left out where that leaves no doubt. Its colour channels, dimmer, strobe\n"
        "and shutter, pan and tilt are set from the definition; --list-fixtures\n"
        "lists the modes. E.g. --dmx '1@1:Chauvet/SlimPAR Pro H USB/12 Channel'.\n"
        "Or LAYOUT names what each channel from CHANNEL (default\n"
        "1) carries, one letter a channel: r g b the colour, i its intensity (the\n"
        "largest of r g b), w white (the smallest of r g b, taken out of them), a\n"
        "amber (then the smaller of r and g, taken out of both), c cyan (the smaller\n"
        "of g and b, taken out of both), u l n UV, lime, indigo (0), o always 255,\n"
        "z always 0, a number 0 to 255 always that (two numbers parted by a comma);\n"
        "an uppercase letter is a 16-bit pair, the channel and its fine channel.\n"
        "The default is rgbi. With an i the colour goes out at full scale, so the\n"
        "fixture's colour x intensity is the screen's colour. Every channel goes\n"
        "to 0 when the program ends. E.g. 1@10:irgb, 2@1:rgbw0, 3@1:128,0,128,0IRGB.\n"
        "A strobe channel at 255 (o) is on most fixtures the fastest strobe: hold\n"
        "it at the value its manual gives for open or no strobe.\n"
        "In a run each colour sent stays at least --dmx-hold ms; with the screen's\n"
        "hold the larger of the two is used for both, so the fixture flashes with\n"
        "the screen (0: every change at once). A universe that nothing was sent\n"
        "to for a second gets its frame again, so receivers never see it lost.\n"
        "\n"
        "Without --window or --terminal the window is used when a graphical\n"
        "display is there, else the terminal. When standard output is not a\n"
        "terminal, everything printed is also written to it as plain text; when\n"
        "standard input is redirected, its bytes are the keys.\n"
        "\n"
        "A display shows whole frames, about 60 a second: a flash shorter than a\n"
        "frame would be seen only now and then. So in a strobe run each flash and\n"
        "each rest stays on the screen at least one refresh (--flash-hold); the\n"
        "flashes keep their deadlines, and flashes too fast for the display are\n"
        "left out rather than blurred into a steady light.\n";
    return text;
}

}  // namespace vantorel
