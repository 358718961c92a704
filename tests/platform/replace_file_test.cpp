/*
 * Replaces files in a temporary directory with replaceFile and looks at what is left on disk. Each
 * test gets a new directory from SetUp, builds its files and links there, and then checks content,
 * permissions or the full list of names, so that a forgotten temporary file shows up. Failures are
 * compared by step, errno and two flags. The write failure needs a process-wide limit and
 * therefore runs in a forked child that reports by its exit code.
 */
#include "platform/replace_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace vantorel {
namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "replace-file-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override { fs::remove_all(directory); }

    std::string file(const std::string& name) const { return (directory / name).string(); }
    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // A set, because the order in which a directory lists its entries is unspecified.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(directory)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }

    fs::path directory;
};

TEST_F(ReplaceFileTest, ANewFileHoldsTheContentAndNothingElseIsLeft) {
    EXPECT_EQ(replaceFile(file("new.txt"), "content\n"), std::nullopt);
    EXPECT_EQ(read(file("new.txt")), "content\n");
    EXPECT_EQ(names(), std::set<std::string>{"new.txt"});
}

TEST_F(ReplaceFileTest, TheEndOfAChainOfLinksIsReplacedAndTheLinksStay) {
    // Longer than the new content, so that writing over it without cutting it would leave a tail
    // behind.
    write(file("target.txt"), "a much longer old content\n");
    ::chmod(file("target.txt").c_str(), 0640);
    fs::create_symlink("target.txt", file("second"));
    // This link is absolute and the one before relative, so the chain first, second, target.txt
    // needs both kinds resolved.
    fs::create_symlink(file("second"), file("first"));
    EXPECT_EQ(replaceFile(file("first"), "new\n"), std::nullopt);
    EXPECT_EQ(read(file("target.txt")), "new\n");
    // Renaming a new file onto the given path would have put a regular file in the link's place.
    EXPECT_TRUE(fs::is_symlink(file("first")));
    EXPECT_TRUE(fs::is_symlink(file("second")));
    struct stat status {};
    ASSERT_EQ(::stat(file("target.txt").c_str(), &status), 0);
    // The mode set before the replacement must carry over to the new content; 07777 drops the file
    // type bits from st_mode.
    EXPECT_EQ(status.st_mode & 07777U, 0640U);
}

TEST_F(ReplaceFileTest, OnlyTheLeftoversOfKilledReplacementsGo) {
    write(file("kept.txt"), "old\n");
    // Only this name has both the target's name and the `.saving` ending; the backup below shares
    // just the beginning and must survive.
    write(file(".kept.txt.Left01.saving"), "left by a killed replacement");
    write(file(".kept.txt.backup"), "a user's own file");
    EXPECT_EQ(replaceFile(file("kept.txt"), "new\n"), std::nullopt);
    EXPECT_EQ(names(), (std::set<std::string>{".kept.txt.backup", "kept.txt"}));
}

struct FailureCase {
    const char* name;
    ReplaceStep step;
    int error;
    bool directoryMissing;
    // Goes with an error of 0 in the cases below, as the refusal there is not a failed system
    // call.
    bool notAFile = false;
};

void expectFailure(const std::optional<ReplaceFailure>& failure, const FailureCase& expected) {
    // A fatal assertion returns from this helper only: the lines below never dereference an empty
    // optional, and the calling test goes on to its next case.
    ASSERT_TRUE(failure.has_value()) << expected.name;
    EXPECT_EQ(failure->step, expected.step) << expected.name;
    EXPECT_EQ(failure->error, expected.error) << expected.name;
    EXPECT_EQ(failure->directoryMissing, expected.directoryMissing) << expected.name;
    EXPECT_EQ(failure->notAFile, expected.notAFile) << expected.name;
}

TEST_F(ReplaceFileTest, AFailureTellsItsStepAndErrno) {
    // The link points to itself, so following it ends in ELOOP.
    fs::create_symlink("loop", file("loop"));
    ::mkfifo(file("pipe").c_str(), 0600);
    fs::create_directory(file("directory"));
    write(file("plain"), "a file, not a directory");
    expectFailure(replaceFile(file("missing/new.txt"), "x"),
                  {"a missing directory", ReplaceStep::OPEN, ENOENT, true});
    expectFailure(replaceFile(file("plain/new.txt"), "x"),
                  {"a file for a directory", ReplaceStep::OPEN, ENOTDIR, false});
    expectFailure(replaceFile(file("loop"), "x"),
                  {"a loop of links", ReplaceStep::OPEN, ELOOP, false});
    // What is no regular file is refused before it is opened.
    expectFailure(replaceFile(file("pipe"), "x"),
                  {"a pipe nobody reads", ReplaceStep::OPEN, 0, false, true});
    expectFailure(replaceFile(file("directory"), "x"),
                  {"a directory", ReplaceStep::OPEN, 0, false, true});
}

// The file size limit makes the write fail with no privileges needed.
TEST_F(ReplaceFileTest, AFailedWriteLeavesTheOldFileAndNothingElse) {
    write(file("old.txt"), "old\n");
    // The limit goes into a child because it would also stop the test process from writing files,
    // and a lowered hard limit cannot be raised again without privileges.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process; ignored, it lets the write return EFBIG.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{0, 0};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(77);
        }
        const std::optional<ReplaceFailure> failure = replaceFile(file("old.txt"), "new\n");
        ::_exit(failure && failure->step == ReplaceStep::WRITE && failure->error == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child exits with 77 if the limit could not be set, 0 if the write failed as expected and
    // 1 for any other result.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "cannot limit the file size";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read(file("old.txt")), "old\n");
    EXPECT_EQ(names(), std::set<std::string>{"old.txt"});
}

}  // namespace
}  // namespace vantorel
