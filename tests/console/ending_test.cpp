/*
 * Checks how a program run ends: what is reported, on which screen, whether a key is awaited and
 * with which exit status. The first tests call the report functions directly. The later ones queue
 * keys on the in-memory host, run the app through strobeToEnd and then read the status, the
 * transcript and the keys left over. An error's screen is cleared after the key wait, so its
 * report is read from screenAtLastWait.
 */
#include "console/ending.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/case_names.hpp"
#include "support/console_fixture.hpp"

namespace vantorel {
namespace {

using testing::TestApp;

struct ReportCase {
    ErrorNumber number;
    ErrorLocation location;
    const char* line;
};

// The last two cases share their location and their message, so the error number is what tells
// them apart.
std::string describe(const ReportCase& c) {
    return "error " + std::to_string(numberOf(c.number));
}

class FatalReportLine : public ::testing::TestWithParam<ReportCase> {};

// Segment and offset are each written as four upper-case hex digits padded with zeros: {0x00AB,
// 0xF00D} gives 00AB:F00D. The comparison is exact and includes the two blanks after the module
// name.
TEST_P(FatalReportLine, NamesTheMessageTheModuleAndTheLocation) {
    EXPECT_EQ(fatalReportLine({GetParam().number, GetParam().location}), GetParam().line);
}

// Numbers 1 and 77 have no message of their own and fall back to "Unprintable error", still with
// module and address.
INSTANTIATE_TEST_SUITE_P(
    Ending, FatalReportLine,
    ::testing::Values(ReportCase{ErrorNumber::FILE_NOT_FOUND,
                                 {0x1C11, 0x0010},
                                 "File not found in module ROVOVE4  at address 1C11:0010"},
                      ReportCase{ErrorNumber::ILLEGAL_FUNCTION_CALL,
                                 {0x00AB, 0xF00D},
                                 "Illegal function call in module ROVOVE4  at address 00AB:F00D"},
                      ReportCase{ErrorNumber::INPUT_PAST_END,
                                 {0, 0},
                                 "Input past end of file in module ROVOVE4  at address 0000:0000"},
                      ReportCase{ErrorNumber{1},
                                 {1, 2},
                                 "Unprintable error in module ROVOVE4  at address 0001:0002"},
                      ReportCase{ErrorNumber{77},
                                 {1, 2},
                                 "Unprintable error in module ROVOVE4  at address 0001:0002"}),
    testing::CaseNames{});

// A bug is the run-time support's report, as it always was; the line after
// it says what was thrown, so the report is never without a hint.
TEST(Ending, LowLevelFailureKeepsItsReportAndSaysWhatWasThrown) {
    char* written = nullptr;
    std::size_t size = 0;
    std::FILE* report = ::open_memstream(&written, &size);
    ASSERT_NE(report, nullptr);
    writeLowLevelReport(UNEXPECTED_INTERRUPT, report);
    // open_memstream sets the pointer and the size on a flush or close, so the stream is closed
    // before they are read. The buffer belongs to the caller, which frees it once it is compared.
    std::fclose(report);
    EXPECT_EQ(std::string(written, size), "\nrun-time error R6015\n- unexpected interrupt\n");
    std::free(written);
    struct ThrownCase {
        void (*raise)();
        const char* description;
    };
    // A standard exception gives its type and its text, and the colon and blank stay when the text
    // is empty. A thrown int has no text, so its type stands alone.
    const ThrownCase cases[] = {
        {[] { throw std::length_error("basic_string::_M_create"); },
         "unexpected std::length_error: basic_string::_M_create"},
        {[] { throw std::runtime_error(""); }, "unexpected std::runtime_error: "},
        {[] { throw 7; }, "unexpected int"},
    };
    for (const ThrownCase& c : cases) {
        try {
            c.raise();
        } catch (...) {
            // describeThrown takes no argument and works on the exception being handled, so it has
            // to be called inside the handler.
            EXPECT_EQ(describeThrown(), c.description);
        }
    }
}

TEST(Ending, EachFailingOperationHasItsOwnLocation) {
    const ErrorLocation sites[] = {site::SET_SCREEN_MODE,
                                   site::SET_COLOR,
                                   site::LOCATE,
                                   site::LINE_INPUT,
                                   site::OPEN_SETUP_FOR_READING,
                                   site::READ_SETUP,
                                   site::OPEN_SETUP_FOR_WRITING,
                                   site::WRITE_SETUP,
                                   site::CLOSE_SETUP,
                                   site::FLASH_COLOR};
    // Starting j at i + 1 compares each pair once, 45 for the ten sites. Two sites may share a
    // segment or an offset but not both, or their reports would give the same address.
    for (std::size_t i = 0; i < std::size(sites); ++i) {
        for (std::size_t j = i + 1; j < std::size(sites); ++j) {
            EXPECT_FALSE(sites[i].segment == sites[j].segment && sites[i].offset == sites[j].offset)
                << i << " and " << j;
        }
    }
}

// A missing setup file on the 40-column screen, as a user at the console sees it.
TEST(Ending, MissingSetupFileReportStandsOnTheClearedGraphicsScreen) {
    TestApp t("");
    ASSERT_EQ(t.strobeToEnd(), EndingKind::ERROR);
    const DisplayState& seen = t.memory().screenAtLastWait();
    EXPECT_EQ(seen.mode, ScreenMode::GRAPHICS_40);
    // The report wraps at 40 columns: its text up to "add" fills row 2 exactly.
    EXPECT_EQ(testing::screenSnapshot(seen),
              "01|\n"
              "02|File not found in module ROVOVE4  at add\n"
              "03|ress 1C11:0010\n"
              "04|\n"
              "05|Hit any key to return to system\n");
    // The prompt is 31 characters long and has no line end after it, so the cursor waits in column
    // 32.
    EXPECT_EQ(seen.row, 5);
    EXPECT_EQ(seen.column, 32);
}

TEST(Ending, CommonEndingAfterAnErrorWaitsForOneKeyAndEndsWithStatusOne) {
    TestApp t("");
    t.memory().type("x");
    // The pause keeps k from counting as typed ahead, so the ending still has a key to wait for
    // after it has dropped x.
    t.memory().pause();
    t.memory().type("k");
    ASSERT_EQ(t.strobeToEnd(), EndingKind::ERROR);
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.memory().keysLeft(), 0U);  // "x" discarded, "k" awaited
    EXPECT_NE(t.memory().transcript().find("\nHit any key to return to system\n"),
              std::string::npos);
    // Back in the console's own mode: 80-column text, cleared, cursor shown.
    EXPECT_EQ(t.screen().mode, ScreenMode::TEXT_80);
    EXPECT_EQ(t.screen().width, 80);
    EXPECT_EQ(testing::screenSnapshot(t.screen()), "");
    EXPECT_NE(t.screen().cursor, CursorShape::HIDDEN);
    EXPECT_TRUE(t.memory().finished());
}

TEST(Ending, RedirectedOutputSkipsTheKeyWait) {
    TestApp t("");
    t.memory().pause();
    t.memory().type("k");
    ProcessFacts redirected;
    redirected.outputIsTerminal = false;
    redirected.outputRedirected = true;
    ASSERT_EQ(t.strobeToEnd(redirected), EndingKind::ERROR);
    EXPECT_EQ(t.status, 1);
    // The key stays unread and no prompt is written, yet the status is still that of an error.
    EXPECT_EQ(t.memory().keysLeft(), 1U);
    EXPECT_EQ(t.memory().transcript().find("Hit any key"), std::string::npos);
}

TEST(Ending, BreakWritesStarBreakAfterTheTypedTextAndEndsWith130) {
    TestApp t;
    t.memory().type("y\rm12");
    t.memory().press(characterKey(3));
    t.memory().type("z");  // typed ahead: dropped
    t.memory().pause();
    t.memory().type("k");
    ASSERT_EQ(t.strobeToEnd(), EndingKind::BREAK);
    EXPECT_EQ(testing::screenRow(t.memory().screenAtLastWait(), 3),
              "HOW LONG OF FLASH? (0-1500) 12*Break*");
    // 130 is the shell's convention for a program ended by Ctrl-C: 128 plus signal number 2.
    EXPECT_EQ(t.status, 130);
    EXPECT_EQ(t.memory().keysLeft(), 0U);
    EXPECT_NE(t.memory().transcript().find("*Break*\nHit any key to return to system\n"),
              std::string::npos);
}

TEST(Ending, NormalEndAfterTheClosingScreenLeavesItVisible) {
    TestApp t;
    t.memory().type("y\rq");
    t.memory().pause();
    t.memory().type("k");
    ASSERT_EQ(t.strobeToEnd(), EndingKind::NORMAL);
    EXPECT_EQ(t.status, 0);
    // Unlike after an error, the screen is not cleared: row 18, below the cursor, still has its
    // text.
    EXPECT_EQ(t.screen().row, 10);
    EXPECT_FALSE(t.row(18).empty());
    EXPECT_EQ(t.memory().transcript().find("Hit any key"), std::string::npos);
    EXPECT_EQ(t.memory().keysLeft(), 1U);  // no key wait after a normal end
}

}  // namespace
}  // namespace vantorel
