/*
 * Checks how fixture definitions on disk become layouts, how a loosely written name picks one
 * mode, and how a patch may name a fixture in place of layout letters. Reading a list of folders
 * gives a library with its entries and a list of files that could not be read; a name is matched
 * against the entries, and the mode it picks is turned into a layout or refused with a reason.
 * Layouts are judged by the channel values they give for three colours, not by their roles. The
 * small test library serves the tests that need fixed content; the last test reads the installed
 * library and is skipped when that has no entries.
 */
#include "lights/fixtures/fixture_library.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lights/fixtures/fixture_definition.hpp"

namespace vantorel {
namespace {

using Channels = std::vector<std::uint8_t>;

// The three colours tell the channels apart. White drives everything fully, yellow differs from it
// only in blue and so shows what goes to white, amber or a filter, and grey differs from white
// only in intensity.
constexpr std::uint32_t WHITE = 0xFFFFFF;
constexpr std::uint32_t YELLOW = 0xFFFF55;
constexpr std::uint32_t GREY = 0xAAAAAA;

// The small definitions made up for the tests, in the library's format.
const FixtureLibrary& testLibrary() {
    // Read on the first call and then shared, so it is const; a test that needs other definitions
    // reads a library of its own.
    static const FixtureLibrary library = readFixtureLibrary({VANTOREL_TEST_FIXTURES});
    return library;
}

// One mode name and what it should give. The colours stand in the order white, yellow, grey, and a
// case that expects a refusal leaves them empty.
struct LayoutCase {
    std::string name;
    // The channels for white, yellow and grey, or the refusal.
    std::vector<Channels> colours;
    // A text here makes the case expect a refusal with exactly this line. The default lets the
    // other cases leave it out.
    std::string refusal{};
};

// Runs the cases against one library. The first mode without its expected layout ends this
// function, as ASSERT returns from it, so later cases are not reported until that one is mended.
void expectLayouts(const FixtureLibrary& library, const std::vector<LayoutCase>& cases) {
    for (const LayoutCase& c : cases) {
        std::string why;
        const std::optional<DmxLayout> layout = findFixtureLayout(library, c.name, why);
        if (!c.refusal.empty()) {
            EXPECT_FALSE(layout) << c.name;
            EXPECT_EQ(why, c.refusal) << c.name;
            continue;
        }
        ASSERT_TRUE(layout) << c.name << ": " << why;
        // Has to keep the order in which the cases list their channel values.
        const std::uint32_t colours[] = {WHITE, YELLOW, GREY};
        for (std::size_t i = 0; i < c.colours.size(); ++i) {
            EXPECT_EQ(dmxChannelsOf(colours[i], *layout), c.colours[i])
                << c.name << " colour " << i;
        }
    }
}

TEST(FixtureLayouts, OfDefinitionsOfOurOwn) {
    // Asked first, because when no definition can be read at all the cases below would only report
    // one failed lookup after another.
    ASSERT_TRUE(fixtureDefinitionsReadable());
    // A mode that names a channel its definition lacks does not make the file unreadable. It is
    // refused only when that mode is asked for, as the last case shows.
    EXPECT_TRUE(testLibrary().unreadable.empty());
    // In the six-channel mode yellow reads as intensity 255, red and green 170, blue 0 and white
    // 85, with the strobe held at 7 for every colour. In the CMY mode the same yellow leaves two
    // filters at 0 and sets the last to 255 - 85 = 170. Channels that carry neither colour nor
    // intensity keep one value across the three colours.
    const std::vector<LayoutCase> cases = {
        // The steady range of the strobe is tagged LampOff: its words count.
        {"Vantorel Test/Strobe Par RGBW/6 Channel",
         {{255, 0, 0, 0, 255, 7}, {255, 170, 170, 0, 85, 7}, {170, 0, 0, 0, 255, 7}}},
        // A 16-bit dimmer, the channels in the order of their numbers, a
        // "no function" range away from 0.
        {"vantorel test/strobe par rgbw/9 channel",
         {{255, 255, 0, 0, 0, 255, 7, 14, 0},
          {255, 255, 170, 170, 0, 85, 7, 14, 0},
          {170, 170, 0, 0, 0, 255, 7, 14, 0}}},
        // The older form: pan and tilt centred, the shutter open at 0, the
        // heads' dimmers full under the master, no gobo rotation.
        {"VantorelTest/WashHead/RGB",
         {{128, 0, 128, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 65},
          {128, 0, 128, 0, 0, 255, 255, 255, 255, 85, 255, 255, 255, 85, 65},
          {128, 0, 128, 0, 0, 170, 255, 255, 255, 255, 255, 255, 255, 255, 65}}},
        {"Vantorel-Test/Wash-Head/CMY",
         {{128, 128, 0, 255, 0, 0, 0}, {128, 128, 0, 255, 0, 0, 170}, {128, 128, 0, 170, 0, 0, 0}}},
        {"Vantorel Test/Wash Head/Dimmer Strobe",
         {},
         "'Vantorel Test/Wash Head/Dimmer Strobe' has no layout: its dimmer channel "
         "'Dimmer/Strobe' also strobes"},
        {"Vantorel Test/Wash Head/Moves only",
         {},
         "'Vantorel Test/Wash Head/Moves only' has no layout: no channel carries a colour or the "
         "intensity"},
        {"Vantorel Test/Flash",
         {},
         "'Vantorel Test/Flash/2 Channel' has no layout: its shutter or strobe channel 'Rate' has "
         "no range that keeps the light on"},
        {"Vantorel Test/Strobe Par RGBW/Broken",
         {},
         "'Vantorel Test/Strobe Par RGBW/Broken' has no layout: the mode names a channel 'Amber' "
         "the definition does not have"},
    };
    expectLayouts(testLibrary(), cases);
}

// A name leaves out what leaves no doubt; case, spaces and dashes do not
// count; a beginning of the model serves when only one model has it.
TEST(FixtureNames, PickOneModeOrSayWhichTheyCouldMean) {
    struct Case {
        std::string name;
        std::string found;  // the mode's full name, or the line
    };
    // The model may be cut short while the mode is given whole, as in 'wash/cmy'. A beginning that
    // fits several modes is refused with all of them listed, and a name that fits none gets the
    // five nearest. For a wrong mode of a known model, that model's own modes come first.
    const std::vector<Case> cases = {
        {"Vantorel Test/Flash/2 Channel", "Vantorel Test/Flash/2 Channel"},
        {"Flash", "Vantorel Test/Flash/2 Channel"},
        {"FLASH/2-channel", "Vantorel Test/Flash/2 Channel"},
        {"Vantorel Test/Wash",
         "'Vantorel Test/Wash' names 4 fixture modes: Vantorel Test/Wash "
         "Head/RGB, Vantorel Test/Wash Head/CMY, Vantorel Test/Wash "
         "Head/Dimmer Strobe, Vantorel Test/Wash Head/Moves only "
         "(--list-fixtures lists them; name one with MAKER/MODEL/MODE)"},
        {"wash/cmy", "Vantorel Test/Wash Head/CMY"},
        {"Strobe Par RGBW/6 Channel", "Vantorel Test/Strobe Par RGBW/6 Channel"},
        {"Vantorel Test/Strobe/9 Channel", "Vantorel Test/Strobe Par RGBW/9 Channel"},
        {"Flashh",
         "no fixture in the library is named 'Flashh' (nearest: Vantorel Test/Flash/2 "
         "Channel, Vantorel Test/Wash Head/RGB, Vantorel Test/Wash Head/CMY, Vantorel "
         "Test/Wash Head/Dimmer Strobe, Vantorel Test/Wash Head/Moves only)"},
        {"Strobe Par RGBW/7 Channel",
         "no fixture in the library is named 'Strobe Par RGBW/7 "
         "Channel' (nearest: Vantorel Test/Strobe Par RGBW/6 "
         "Channel, Vantorel Test/Strobe Par RGBW/9 Channel, Vantorel "
         "Test/Strobe Par RGBW/Broken, Vantorel Test/Flash/2 "
         "Channel, Vantorel Test/Wash Head/RGB)"},
    };
    for (const Case& c : cases) {
        // The result holds indexes into the entries. Exactly one means the name is settled; none
        // and several are both refusals, each with its own line.
        const std::vector<std::size_t> found = matchFixtureName(testLibrary().entries, c.name);
        std::string why;
        const std::optional<DmxLayout> layout = findFixtureLayout(testLibrary(), c.name, why);
        // Decided by the number of matches and not by the layout, because the Flash mode is found
        // by its name and still has no layout.
        if (found.size() == 1) {
            EXPECT_EQ(fullName(testLibrary().entries.at(found[0])), c.found) << c.name;
        } else {
            EXPECT_FALSE(layout) << c.name;
            EXPECT_EQ(why, c.found) << c.name;
        }
    }
}

TEST(FixtureNames, ListTheModesWithAllTheWords) {
    // A mode is listed when its name holds all the words, in any case, and a word may contain a
    // space. The Strobe Par's mode 'Broken' is missing here because its name has no 'channel' in
    // it.
    EXPECT_EQ(listFixtures(testLibrary(), {"strobe par", "channel"}),
              (std::vector<std::string>{"Vantorel Test/Strobe Par RGBW/6 Channel (6 channels)",
                                        "Vantorel Test/Strobe Par RGBW/9 Channel (9 channels)"}));
    // A mode without a layout is listed all the same, with the reason after its channel count, so
    // that a user sees why it cannot be patched.
    EXPECT_EQ(listFixtures(testLibrary(), {"FLASH"}),
              (std::vector<std::string>{"Vantorel Test/Flash/2 Channel (2 channels; no layout: its "
                                        "shutter or strobe channel 'Rate' has no range that keeps "
                                        "the light on)"}));
    // No words leave nothing to filter by, so all eight modes of the test library come back. The
    // next check asks for two words that no single mode has.
    EXPECT_EQ(listFixtures(testLibrary(), {}).size(), 8U);
    EXPECT_TRUE(listFixtures(testLibrary(), {"flash", "wash"}).empty());
}

// A patch names a fixture where its text is no layout of letters; the
// fixture's channels must fit from its first channel on.
TEST(FixturePatches, TakeTheModesLayout) {
    std::string why;
    // Six channels from 507 end exactly at 512. The layout carries the mode's full name although
    // the patch gave only the beginning of the model.
    const std::optional<DmxPatch> patch =
        parseFixturePatch("3@507:Strobe Par/6 Channel", testLibrary(), why);
    ASSERT_TRUE(patch) << why;
    EXPECT_EQ(patch->universe, 3U);
    EXPECT_EQ(patch->firstChannel, 507);
    EXPECT_EQ(patch->layout.name, "Vantorel Test/Strobe Par RGBW/6 Channel");
    // Text that is a valid layout of letters is taken as one, and the library is not needed for
    // it.
    EXPECT_EQ(parseFixturePatch("1@2:rgb", testLibrary(), why)->layout, dmxLayout("rgb"));
    // One channel further on, six channels would end at 513. An empty layout gets the line about
    // letters alone, while a text that fails both as letters and as a name gets one line with both
    // reasons.
    const std::pair<std::string, std::string> refusals[] = {
        {"3@508:Strobe Par/6 Channel",
         "channel 508 leaves no room for the 6 channels of 'Vantorel Test/Strobe Par RGBW/6 "
         "Channel' (1 to 507)"},
        {"1:",
         "the layout after ':' is empty (letters r g b i w a c u l n o z, uppercase for a "
         "16-bit pair, or a number from 0 to 255)"},
        {"1:rgbq",
         "'q' in the layout 'rgbq' is not one of letters r g b i w a c u l n o z, uppercase for a "
         "16-bit pair, or a number from 0 to 255, and no fixture in the library is named 'rgbq' "
         "(nearest: Vantorel Test/Flash/2 Channel, Vantorel Test/Wash Head/RGB, Vantorel "
         "Test/Wash Head/CMY, Vantorel Test/Wash Head/Dimmer Strobe, Vantorel Test/Wash "
         "Head/Moves only)"},
    };
    for (const auto& [text, line] : refusals) {
        EXPECT_FALSE(parseFixturePatch(text, testLibrary(), why)) << text;
        EXPECT_EQ(why, line) << text;
    }
}

TEST(FixtureLibraries, SayWhenNoneIsInstalledAndPreferTheUsersOwn) {
    // The process id keeps test runs at the same time out of each other's folder. Ids come round
    // again, so what an earlier run may have left is removed before anything is read.
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                          ("vantorel-fixtures-" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratch);
    // Neither folder exists at this point. Reading them gives an empty library and no failure, and
    // the library remembers the folders, since the line below names them in the order given.
    const FixtureLibrary none = readFixtureLibrary({scratch / "mine", scratch / "shared"});
    std::string why;
    EXPECT_FALSE(parseFixturePatch("1:Flash", none, why));
    EXPECT_EQ(why, "the fixture library is not installed (no definitions in " +
                       (scratch / "mine").string() + " or " + (scratch / "shared").string() +
                       "; Debian's package qlcplus-data has them)");
    // The user's own definition of a fixture hides the shared one.
    std::filesystem::create_directories(scratch / "mine");
    std::ifstream shared(std::filesystem::path(VANTOREL_TEST_FIXTURES) / "Vantorel_Test" /
                         "Vantorel-Test-Flash.qxf");
    std::string text{std::istreambuf_iterator<char>(shared), {}};
    // Renames the mode, so that the user's copy can be told from the shared one of the same maker
    // and model. If the shared file could not be read, find returns npos and replace throws, which
    // fails the test here.
    text.replace(text.find("2 Channel"), 9, "Mine");
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the library is read. Its name differs from the shared file's: what hides the shared
    // definition is the fixture it describes, not the file name.
    std::ofstream(scratch / "mine" / "flash.qxf") << text;
    // Cut off in the middle of an element, so that one file in the folder is no valid XML.
    std::ofstream(scratch / "mine" / "broken.qxf") << "<FixtureDefinition><Model>";
    // The user's folder stands first, and for a fixture found in both the earlier folder wins.
    const FixtureLibrary both = readFixtureLibrary({scratch / "mine", VANTOREL_TEST_FIXTURES});
    // One entry in all shows that the shared definition is hidden; the next check shows that the
    // one left is the user's.
    EXPECT_EQ(listFixtures(both, {"flash"}).size(), 1U);
    EXPECT_EQ(listFixtures(both, {"flash", "mine"}).size(), 1U);
    // The broken file is noted by name and the reading goes on, so it does not cost the user the
    // other definitions.
    ASSERT_EQ(both.unreadable.size(), 1U);
    EXPECT_NE(both.unreadable.front().find("broken.qxf': not XML"), std::string::npos);
    std::filesystem::remove_all(scratch);
}

// Real definitions from the installed library: an RGB bar of eight heads,
// an RGBW par whose strobe at 255 is its fastest, an RGBAW+UV par in two
// modes, a moving head with fine pan and tilt and a 16-bit dimmer, a
// fixture whose shutter is open at 0.
TEST(FixtureLayouts, OfRealDefinitionsInTheInstalledLibrary) {
    const FixtureLibrary library = readFixtureLibrary({VANTOREL_FIXTURE_LIBRARY});
    // The installed library is not part of the tests, so a machine without it skips them and does
    // not fail. GTEST_SKIP also leaves the test at this point.
    if (library.entries.empty()) {
        GTEST_SKIP() << "no fixture library in " << VANTOREL_FIXTURE_LIBRARY
                     << " (Debian's qlcplus-data)";
    }
    // Eight heads of three colour channels make 24 and there is no dimmer, so the levels go out as
    // they are: 255, 255, 85 a head for yellow and 170 throughout for grey.
    const Channels barWhite(24, 255);
    Channels barYellow;
    for (int head = 0; head < 8; ++head) {
        barYellow.insert(barYellow.end(), {255, 255, 85});
    }
    // In the modes with a dimmer, grey differs from white only there, 170 in place of 255, written
    // twice where the dimmer has 16 bits. The colour channels stay at full scale, and the values
    // held for strobe, macros or movement are the same for all three colours. The first name has
    // one slash more than MAKER/MODEL/MODE, so the lookup has to cope with a slash inside a part.
    const std::vector<LayoutCase> cases = {
        {"Stairville/LED Bar 240/8 RGB/24-channel", {barWhite, barYellow, Channels(24, 170)}},
        {"Flash-Butrym/LED PAR 64 4x30W COB RGBW/Classic-6",
         {{255, 5, 0, 0, 0, 255}, {255, 5, 170, 170, 0, 85}, {170, 5, 0, 0, 0, 255}}},
        {"Chauvet/SlimPAR Pro H USB/7 Channel",
         {{255, 0, 0, 0, 0, 255, 0}, {255, 0, 0, 0, 170, 85, 0}, {170, 0, 0, 0, 0, 255, 0}}},
        // Its strobe's steady range is tagged LampOff; the colour macros
        // and the mode hold their "no function", the speeds 0.
        {"Chauvet/SlimPAR Pro H USB/12 Channel",
         {{255, 0, 0, 0, 0, 255, 0, 7, 7, 15, 0, 0},
          {255, 0, 0, 0, 170, 85, 0, 7, 7, 15, 0, 0},
          {170, 0, 0, 0, 0, 255, 0, 7, 7, 15, 0, 0}}},
        {"Robe/Robin 100 LEDBeam/Mode 2 - RGBW",
         {{128, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 239, 255, 255},
          {128, 0, 128, 0, 0, 0, 170, 170, 170, 170, 0, 0, 85, 85, 0, 0, 239, 255, 255},
          {128, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 239, 170, 170}}},
        {"Blizzard Lighting/StormChaser/7 Channel",
         {{5, 255, 0, 0, 0, 0, 255}, {5, 255, 0, 170, 170, 0, 85}, {5, 170, 0, 0, 0, 0, 255}}},
    };
    expectLayouts(library, cases);
}

}  // namespace
}  // namespace vantorel
