/*
 * Checks which of two candidate files is offered as the default setup, and which hint texts follow
 * from that choice or from a run-time error. The first test works on real files in a temporary
 * directory of its own and removes it at the end. The other two create no file: they pass paths as
 * plain text and compare whole sentences, so a change of wording in the program has to be made
 * here too.
 */
#include "app/default_setup.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {
namespace {

// With both files there, fromBuild decides: false gives the installed one, true the source. With
// one file there, that one is expected even though the flag in its row prefers the other.
struct PlaceCase {
    bool installedThere;
    bool sourceThere;
    bool fromBuild;
    // "installed", "source" or "" for none.
    const char* expected;
};

TEST(DefaultSetup, NamesOnlyAFileThatIsThere) {
    // Not const, because mkdtemp() writes the final name over the X's in this very buffer; the two
    // paths below can be built only after that call.
    std::string directory = std::filesystem::temp_directory_path() / "vantorel-default-XXXXXX";
    ASSERT_NE(::mkdtemp(directory.data()), nullptr);
    const std::string installed = directory + "/installed.DAT";
    const std::string source = directory + "/source.DAT";
    const PlaceCase cases[] = {
        {true, true, false, "installed"}, {true, true, true, "source"},
        {false, true, false, "source"},   {true, false, true, "installed"},
        {false, false, false, ""},        {false, false, true, ""},
    };
    for (const PlaceCase& c : cases) {
        // Every row starts without either file, or one left by the row before would change the
        // choice. Removing a file that is not there is no error.
        std::filesystem::remove(installed);
        std::filesystem::remove(source);
        if (c.installedThere) {
            std::ofstream(installed) << "1,15,5\r\n";
        }
        if (c.sourceThere) {
            std::ofstream(source) << "1,15,5\r\n";
        }
        const std::string expected = std::string(c.expected) == "installed" ? installed
                                     : std::string(c.expected) == "source"  ? source
                                                                            : "";
        // The flags printed on failure name the row: 110 is both files there and fromBuild false.
        EXPECT_EQ(chooseDefaultSetup({installed, source, c.fromBuild}).value_or(""), expected)
            << c.installedThere << c.sourceThere << c.fromBuild;
    }
    // A directory where the file should be is not a file to copy.
    std::filesystem::remove(installed);
    std::filesystem::create_directory(installed);
    EXPECT_EQ(chooseDefaultSetup({installed, "", false}), std::nullopt);
    std::filesystem::remove_all(directory);
}

TEST(DefaultSetup, HintNamesThePathOrTheFormat) {
    EXPECT_EQ(defaultSetupHint("/x/DIREVO.DAT"),
              "A default setup file can be copied from /x/DIREVO.DAT");
    EXPECT_EQ(defaultSetupHint(std::nullopt),
              "No default setup file was found; DIREVO.DAT is one line such as 1,15,5");
}

TEST(DefaultSetup, HintsForASetupFileMissingOrUnreadable) {
    const std::string lineHint =
        "DIREVO.DAT must hold one line: the speed factor, the flash colour and the light "
        "colour, e.g. 1,15,5";
    const std::string copyHint = "A default setup file can be copied from /x/DIREVO.DAT";
    const std::string readHint =
        "DIREVO.DAT must be a regular file that this user may read (not a directory, a pipe "
        "or a device)";
    const std::string writeHint =
        "DIREVO.DAT must be a regular file that this user may write (not a directory, a pipe "
        "or a device)";
    struct Case {
        RunTimeError error;
        std::optional<std::string> defaultSetup;
        std::vector<std::string> hints;
    };
    // The place of the error counts as much as its number: PATH_FILE_ACCESS_ERROR gives the read
    // hint on opening for reading, the write hint alone on opening for writing, and nothing at
    // READ_SETUP.
    const Case cases[] = {
        {{ErrorNumber::FILE_NOT_FOUND, site::OPEN_SETUP_FOR_READING}, "/x/DIREVO.DAT", {copyHint}},
        {{ErrorNumber::INPUT_PAST_END, site::READ_SETUP}, "/x/DIREVO.DAT", {lineHint, copyHint}},
        {{ErrorNumber::OVERFLOW, site::READ_SETUP}, "/x/DIREVO.DAT", {lineHint, copyHint}},
        {{ErrorNumber::TYPE_MISMATCH, site::READ_SETUP}, std::nullopt, {lineHint}},
        // A file that may not be opened, or is no file at all (a pipe, a device).
        {{ErrorNumber::PATH_FILE_ACCESS_ERROR, site::OPEN_SETUP_FOR_READING},
         "/x/DIREVO.DAT",
         {readHint, copyHint}},
        {{ErrorNumber::PATH_FILE_ACCESS_ERROR, site::OPEN_SETUP_FOR_READING},
         std::nullopt,
         {readHint}},
        {{ErrorNumber::PATH_FILE_ACCESS_ERROR, site::OPEN_SETUP_FOR_WRITING},
         "/x/DIREVO.DAT",
         {writeHint}},
        {{ErrorNumber::PATH_FILE_ACCESS_ERROR, site::READ_SETUP}, "/x/DIREVO.DAT", {}},
        // Failing to read the file is no fault of its line; nor is a typed answer.
        {{ErrorNumber::DEVICE_IO_ERROR, site::READ_SETUP}, "/x/DIREVO.DAT", {}},
        {{ErrorNumber::INPUT_PAST_END, site::LINE_INPUT}, "/x/DIREVO.DAT", {}},
        {{ErrorNumber::OVERFLOW, site::SET_COLOR}, "/x/DIREVO.DAT", {}},
    };
    for (const Case& c : cases) {
        // Whole lists are compared, so the order counts too: what is wrong with the file comes
        // before where to copy one from.
        EXPECT_EQ(setupFileHints(c.error, c.defaultSetup), c.hints)
            << numberOf(c.error.number) << " at " << c.error.location.offset;
    }
}

}  // namespace
}  // namespace vantorel
