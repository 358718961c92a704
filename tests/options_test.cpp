/*
 * Feeds lists of command-line words to parseOptions and compares what comes back: the fields of
 * the parsed options when the words are accepted, or the exact error line when they are refused.
 * An empty error string is the sign of success. The tests share no state and may run in any order.
 * Those for the DMX options ask lightsBuiltIn() first, as a build without lights answers --dmx
 * with a single fixed refusal. The rest check the pieces behind those lines: the number parser,
 * the wording for a bad value, and the help text's layout and width.
 */
#include "options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "lights/open_lights.hpp"

namespace vantorel {
namespace {

// One accepted command line and the fields it must give. The words are views of string literals,
// which live as long as the program, so the table may hold them without copies.
struct OptionCase {
    std::vector<std::string_view> words;
    HostChoice host;
    bool help;
    bool version;
};

// No words at all is a valid command line and leaves the host choice automatic. Repeating
// --terminal is no conflict with itself, and asking for help neither stops the parse nor drops
// what came before: --window, --help and --version all take effect together.
TEST(Options, WordsUnderstood) {
    const OptionCase cases[] = {
        {{}, HostChoice::AUTOMATIC, false, false},
        {{"--window"}, HostChoice::WINDOW, false, false},
        {{"--terminal"}, HostChoice::TERMINAL, false, false},
        {{"--terminal", "--terminal"}, HostChoice::TERMINAL, false, false},
        {{"-h"}, HostChoice::AUTOMATIC, true, false},
        {{"--window", "--help", "--version"}, HostChoice::WINDOW, true, true},
    };
    for (const OptionCase& c : cases) {
        const ParsedOptions parsed = parseOptions(c.words);
        // front() must not be called on an empty list, so the case without words gets a name of
        // its own. Only the first word is shown in a failure, so the two cases that begin with
        // --terminal look alike there.
        SCOPED_TRACE(c.words.empty() ? "(none)" : std::string(c.words.front()));
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.host.choice, c.host);
        EXPECT_EQ(parsed.options.help, c.help);
        EXPECT_EQ(parsed.options.version, c.version);
    }
}

// The words after --list-fixtures are what to look for, whatever they are.
TEST(Options, ListFixturesTakesTheRestOfTheWords) {
    using Words = std::vector<std::string>;
    // Not asking for the list (nullopt) and asking for it with nothing to look for (an empty list)
    // are different results, and a caller has to tell them apart.
    EXPECT_EQ(parseOptions({}).options.listFixtures, std::nullopt);
    EXPECT_EQ(parseOptions({"--list-fixtures"}).options.listFixtures, Words{});
    // Once --list-fixtures is read, --help is a word to look for and no longer an option, while
    // --window before it is still read as one.
    EXPECT_EQ(parseOptions({"--window", "--list-fixtures", "slim", "--help"}).options.listFixtures,
              (Words{"slim", "--help"}));
    // A value joined with '=' becomes the first word looked for, and the words after it follow in
    // order: chauvet, then par.
    const ParsedOptions parsed = parseOptions({"--list-fixtures=chauvet", "par"});
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.listFixtures, (Words{"chauvet", "par"}));
    EXPECT_FALSE(parsed.options.help);
}

// Each refusal is compared whole, so a change of wording has to be made here too. With several
// wrong words the first is the one named: --bogus, not --other, and the --help before it does not
// rescue the line. Bytes that are valid UTF-8 pass through unescaped: in the last case the lone
// \xe9 is spelled out, but the pair \xc3\xa9 is kept.
TEST(Options, WordsRefusedWithOneLine) {
    const std::pair<std::vector<std::string_view>, std::string> cases[] = {
        {{"--x"}, "vantorel: unknown option '--x'; try 'vantorel --help'"},
        {{"--window", "extra"}, "vantorel: unknown option 'extra'; try 'vantorel --help'"},
        {{"--help", "--bogus", "--other"},
         "vantorel: unknown option '--bogus'; try 'vantorel --help'"},
        {{"--window", "--terminal"},
         "vantorel: --window and --terminal cannot be used together; try 'vantorel --help'"},
        {{"--terminal", "--window"},
         "vantorel: --window and --terminal cannot be used together; try 'vantorel --help'"},
        {{"--window=yes"}, "vantorel: option '--window' takes no value; try 'vantorel --help'"},
        {{"--flash-hold", "1001"},
         "vantorel: invalid value '1001' for '--flash-hold': a whole number of milliseconds from 0 "
         "to 1000; try 'vantorel --help'"},
        {{"--flash-hold=-5"},
         "vantorel: invalid value '-5' for '--flash-hold': a whole number of milliseconds from 0 "
         "to 1000; try 'vantorel --help'"},
        {{"--flash-hold"},
         "vantorel: option '--flash-hold' needs a value (MS); try 'vantorel --help'"},
        // What the words hold is shown, never obeyed: a terminal's title
        // sequence, a line break, bytes that are not UTF-8.
        {{"--\x1b]0;pwned\a"},
         "vantorel: unknown option '--\\x1b]0;pwned\\x07'; try 'vantorel --help'"},
        {{"--flash-hold", "1\n0"},
         "vantorel: invalid value '1\\n0' for '--flash-hold': a whole number of milliseconds "
         "from 0 to 1000; try 'vantorel --help'"},
        {{"--window=\xff\x9b"},
         "vantorel: option '--window' takes no value; try 'vantorel --help'"},
        {{"\xe9t\xc3\xa9"}, "vantorel: unknown option '\\xe9t\xc3\xa9'; try 'vantorel --help'"},
    };
    for (const auto& [words, line] : cases) {
        EXPECT_EQ(parseOptions(words).error, line);
    }
    // A wrong letter: the rest of the line tells of the fixture library too.
    EXPECT_TRUE(parseOptions({"--dmx", "1:rgbq"})
                    .error.starts_with("vantorel: invalid value '1:rgbq' for '--dmx': 'q' in the "
                                       "layout 'rgbq' is not one of letters r g b i w a c u l n "
                                       "o z, uppercase for a 16-bit pair, or a number from 0 to "
                                       "255, and "));
}

TEST(Options, FlashHoldInMilliseconds) {
    // Nullopt means the option was not given, which must stay distinct from a hold of 0 ms asked
    // for outright. The values below include both ends of the range, 0 and 1000.
    EXPECT_EQ(parseOptions({}).options.flashHoldMs, std::nullopt);
    EXPECT_EQ(parseOptions({"--flash-hold", "0"}).options.flashHoldMs, 0);
    EXPECT_EQ(parseOptions({"--flash-hold=25"}).options.flashHoldMs, 25);
    EXPECT_EQ(parseOptions({"--flash-hold", "1000", "--window"}).options.flashHoldMs, 1000);
}

// Within one list the order is kept and a repeated number is dropped at its second place, so 1,3,1
// gives 1 then 3. A later --display replaces the earlier list instead of adding to it, unlike
// --dmx, whose patches add up.
TEST(Options, DisplaysNumberedFromOne) {
    const std::pair<std::vector<std::string_view>, std::vector<int>> cases[] = {
        {{}, {}},
        {{"--display", "2"}, {2}},
        {{"--display=2,1"}, {2, 1}},
        {{"--display", "1,3,1"}, {1, 3}},
        {{"--display", "1", "--display", "3"}, {3}},
    };
    for (const auto& [words, displays] : cases) {
        const ParsedOptions parsed = parseOptions(words);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.host.displays, displays);
    }
    EXPECT_TRUE(parseOptions({"--list-displays"}).options.listDisplays);
    EXPECT_FALSE(parseOptions({}).options.listDisplays);
    // Numbers start at 1, so 0 is refused, and so is a list with an empty item at its start,
    // middle or end. One bad item refuses the whole list, and the message quotes the list as it
    // was typed.
    for (const std::string_view list : {"0", "", "1,", ",2", "1,,2", "a", "-1", "100", "1;2"}) {
        EXPECT_EQ(parseOptions({"--display", list}).error,
                  "vantorel: invalid value '" + std::string(list) +
                      "' for '--display': display numbers from 1, separated by commas (see "
                      "--list-displays); try 'vantorel --help'")
            << list;
    }
}

TEST(Options, LightsPatchesAndServer) {
    if (!lightsBuiltIn()) {
        GTEST_SKIP() << "built without lights";
    }
    const Options options =
        parseOptions({"--dmx", "1", "--dmx=2@509", "--dmx-server", "lights:9011"}).options;
    // Repeated --dmx options add up in the order given. A patch without a channel starts at 1, and
    // 509 is the highest start for a four-channel colour, which then fills 509 to 512.
    EXPECT_EQ(options.dmx, (std::vector<DmxPatch>{{1, 1}, {2, 509}}));
    EXPECT_EQ(options.dmxServer.host, "lights");
    EXPECT_EQ(options.dmxServer.port, 9011);
    EXPECT_EQ(parseOptions({}).options.dmxServer.port, 9010);
    EXPECT_EQ(parseOptions({"--follow-dmx", "3@5"}).options.followDmx, (DmxPatch{3, 5}));
    EXPECT_EQ(parseOptions({"--follow-dmx", "3@5:irgb"}).options.followDmx,
              (DmxPatch{3, 5, dmxLayout("irgb")}));
    // A layout may follow the universe directly, and the channel is then still 1.
    EXPECT_EQ(parseOptions({"--dmx", "1:i", "--dmx", "2@10:rgbwo"}).options.dmx,
              (std::vector<DmxPatch>{{1, 1, dmxLayout("i")}, {2, 10, dmxLayout("rgbwo")}}));
    // The hold is 25 ms when --dmx is given without one, and an explicit 0 is kept rather than
    // taken for a missing value. In the last of the three, the hold stands before the --dmx it
    // depends on and must come through all the same.
    EXPECT_EQ(parseOptions({"--dmx", "1"}).options.dmxHoldMs, 25);
    EXPECT_EQ(parseOptions({"--dmx", "1", "--dmx-hold=0"}).options.dmxHoldMs, 0);
    EXPECT_EQ(parseOptions({"--dmx-hold", "40", "--dmx", "1"}).options.dmxHoldMs, 40);
    // The brackets keep the colons of an IPv6 address apart from the one before the port; they are
    // not part of the host.
    EXPECT_EQ(parseOptions({"--dmx-server", "[::1]:9011", "--dmx", "1"}).options.dmxServer.host,
              "::1");
}

TEST(Options, LightsRefusedWithOneLine) {
    if (!lightsBuiltIn()) {
        GTEST_SKIP() << "built without lights";
    }
    // The highest start channel depends on the layout's width: four channels from 510 would end at
    // 513, past the universe's 512, and so would three from 511, hence the limits 509 and 510. The
    // options also depend on each other: --dmx-server is satisfied by either --dmx or
    // --follow-dmx, but --dmx-hold by --dmx alone.
    const std::pair<std::vector<std::string_view>, std::string> cases[] = {
        {{"--dmx", "1@510"},
         "vantorel: invalid value '1@510' for '--dmx': channel 510 leaves no room for the four "
         "channels of a colour (1 to 509); try 'vantorel --help'"},
        {{"--follow-dmx=x"},
         "vantorel: invalid value 'x' for '--follow-dmx': 'x' is not UNIVERSE[@CHANNEL][:LAYOUT]; "
         "try "
         "'vantorel --help'"},
        {{"--dmx", "1", "--follow-dmx", "1"},
         "vantorel: --dmx and --follow-dmx cannot be used together; try 'vantorel --help'"},
        {{"--follow-dmx", "1", "--dmx", "1"},
         "vantorel: --dmx and --follow-dmx cannot be used together; try 'vantorel --help'"},
        {{"--dmx-server", "host:0"},
         "vantorel: invalid value 'host:0' for '--dmx-server': 'host:0' is not HOST:PORT; try "
         "'vantorel --help'"},
        {{"--dmx"},
         "vantorel: option '--dmx' needs a value (UNIVERSE[@CHANNEL][:FIXTURE|LAYOUT]); try "
         "'vantorel "
         "--help'"},
        {{"--dmx", "1@0"},
         "vantorel: invalid value '1@0' for '--dmx': channel 0 is not a channel (CHANNEL is 1 "
         "to 509); try 'vantorel --help'"},
        {{"--dmx-server", "lights:9011"},
         "vantorel: --dmx-server needs --dmx or --follow-dmx; try 'vantorel --help'"},
        {{"--dmx-server", "lights:9011", "--window"},
         "vantorel: --dmx-server needs --dmx or --follow-dmx; try 'vantorel --help'"},
        {{"--follow-dmx", "1@511:rgb"},
         "vantorel: invalid value '1@511:rgb' for '--follow-dmx': channel 511 leaves no room for "
         "the 3 channels of 'rgb' (1 to 510); try 'vantorel --help'"},
        {{"--dmx", "1", "--dmx-hold", "1001"},
         "vantorel: invalid value '1001' for '--dmx-hold': a whole number of milliseconds from 0 "
         "to 1000; try 'vantorel --help'"},
        {{"--dmx-hold", "25"}, "vantorel: --dmx-hold needs --dmx; try 'vantorel --help'"},
        {{"--follow-dmx", "1", "--timing-log", "log.txt"},
         "vantorel: --timing-log records a strobe run, which --follow-dmx does not have; try "
         "'vantorel --help'"},
        {{"--dmx", "x\x1b@1"},
         "vantorel: invalid value 'x\\x1b@1' for '--dmx': 'x\\x1b@1' is not "
         "UNIVERSE[@CHANNEL][:LAYOUT]; try 'vantorel --help'"},
        {{"--dmx-server", "a\nb:x", "--dmx", "1"},
         "vantorel: invalid value 'a\\nb:x' for '--dmx-server': 'a\\nb:x' is not HOST:PORT; try "
         "'vantorel --help'"},
        {{"--follow-dmx", "1", "--dmx-hold", "25"},
         "vantorel: --dmx-hold needs --dmx; try 'vantorel --help'"},
    };
    for (const auto& [words, line] : cases) {
        EXPECT_EQ(parseOptions(words).error, line);
    }
}
TEST(Options, LightsNeedABuildWithOla) {
    // The opposite condition to the other lights tests, so a given build runs either this one or
    // those.
    if (lightsBuiltIn()) {
        GTEST_SKIP() << "built with lights";
    }
    EXPECT_EQ(parseOptions({"--dmx", "1"}).error,
              "vantorel: this build has no DMX output or follower (OLA's client library was not "
              "found when it was built)");
}

TEST(Options, HelpListsEveryOptionOnItsOwnLine) {
    const std::string text = usageText();
    for (const std::string_view option :
         {"--window", "--terminal", "--display", "--list-displays", "--list-fixtures",
          "--flash-hold", "--dmx", "--follow-dmx", "--dmx-server", "--dmx-hold", "--help",
          "--version"}) {
        // The line break and two spaces tie the match to the start of an entry, so an option
        // merely mentioned in another's description does not count.
        const std::size_t at = text.find("\n  " + std::string(option));
        // Must stop the test here, as the position is used in the arithmetic below.
        ASSERT_NE(at, std::string::npos) << option;
        // The 3 steps over the line break and the two spaces. What follows the name must end it,
        // or the entry for --dmx-server would pass for --dmx. Since find gives the first match,
        // --dmx has to be listed before the longer names that begin with it.
        const char after = text.at(at + 3 + option.size());
        EXPECT_TRUE(after == ' ' || after == '\n') << option;
    }
}

TEST(Options, WholeNumbers) {
    const std::pair<std::string_view, long> accepted[] = {{"0", 0}, {"1000", 1000}, {"007", 7}};
    for (const auto& [text, expected] : accepted) {
        // Starts outside the accepted range, so a number that was never written cannot pass for a
        // parsed 0.
        long number = -1;
        EXPECT_TRUE(parseWholeNumber(text, 0, 1000, number)) << text;
        EXPECT_EQ(number, expected) << text;
    }
    // Signs, spaces, fractions and trailing letters are refused, not skipped. The last text is too
    // large for a 64-bit long and must fail rather than wrap round or be cut to the limit.
    for (const std::string_view text :
         {"", "-1", "+1", "1001", "1.5", "12ms", " 1", "99999999999999999999"}) {
        long number = -1;
        EXPECT_FALSE(parseWholeNumber(text, 0, 1000, number)) << text;
        // A refused text leaves the caller's number as it was.
        EXPECT_EQ(number, -1) << text;
    }
}

TEST(Options, BadValueLine) {
    // The arguments are the option, the value as typed, and the rule it broke; the function adds
    // the program's name and the pointer to --help.
    EXPECT_EQ(badValueError("--flash-hold", "abc", "a whole number of milliseconds"),
              "vantorel: invalid value 'abc' for '--flash-hold': a whole number of milliseconds; "
              "try 'vantorel --help'");
}

TEST(Options, HelpFitsAnEightyColumnTerminal) {
    const std::string help = usageText();
    std::size_t start = 0;
    while (start < help.size()) {
        const std::size_t end = help.find('\n', start);
        // Counts bytes, so a character outside ASCII would weigh more than the one column it
        // takes. A last line without a line break is measured to the end of the text, and the next
        // start is then the text's size, which ends the loop.
        const std::size_t length = (end == std::string::npos ? help.size() : end) - start;
        EXPECT_LE(length, 80U) << help.substr(start, length);
        start = end == std::string::npos ? help.size() : end + 1;
    }
}

}  // namespace
}  // namespace vantorel
