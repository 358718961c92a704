/*
 * Opens paths in a temporary directory with openFileAnew, whose second argument names a file that
 * must not be cut. One test follows the accepted path: a file is created, written, then opened
 * again and found empty. The other tries links to the kept file, pipes, a device, a folder and a
 * missing folder, and expects a refusal with no valid descriptor. It ends by checking that the
 * kept file still has its bytes and that the pipe got none.
 */
#include "platform/fresh_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vantorel {
namespace {

namespace fs = std::filesystem;

struct Directory {
    std::string path;
    Directory() {
        // mkdtemp writes the final name over the six X's in place, so `path` names the real
        // directory afterwards.
        path = (fs::temp_directory_path() / "vantorel-fresh-XXXXXX").string();
        if (::mkdtemp(path.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory() {
        // The overload with an error code does not throw on a failed removal, which in a
        // destructor would end the program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives words rather than a number, so that a failed comparison prints a readable outcome.
const char* outcomeName(FreshFileOutcome outcome) {
    switch (outcome) {
        case FreshFileOutcome::OPENED:
            return "opened";
        case FreshFileOutcome::FAILED:
            return "failed";
        case FreshFileOutcome::NOT_A_FILE:
            return "not a file";
        case FreshFileOutcome::KEPT_FILE:
            return "kept file";
    }
    return "?";
}

TEST(FreshFile, AFileIsCreatedOrCutToBeWrittenAnew) {
    const Directory directory;
    const std::string log = directory.file("timing.log");
    // No DIREVO.DAT exists yet: a file to keep that is missing must not stop the opening.
    FreshFile created = openFileAnew(log, directory.file("DIREVO.DAT"));
    ASSERT_STREQ(outcomeName(created.outcome), "opened");
    ASSERT_EQ(::write(created.file.get(), "abc", 3), 3);
    created.file.close();
    EXPECT_EQ(readText(log), "abc");

    FreshFile again = openFileAnew(log, "");
    ASSERT_STREQ(outcomeName(again.outcome), "opened");
    // Nothing has been written through `again`, so it was the opening itself that removed "abc".
    EXPECT_EQ(readText(log), "");
    // Its writes wait like any file's.
    EXPECT_EQ(::fcntl(again.file.get(), F_GETFL) & O_NONBLOCK, 0);
}

// The file to keep is refused under any name that leads to it, and left
// whole; so is anything that is not a regular file, and nothing waits for a
// pipe's other end.
TEST(FreshFile, TheKeptFileAndWhatIsNoFileAreRefusedUncut) {
    const Directory directory;
    const std::string kept = directory.file("DIREVO.DAT");
    writeText(kept, "1,15,5\r\n");
    // A hard link is a second name for the same inode, so comparing resolved paths would not
    // reveal it as the kept file.
    ASSERT_EQ(::link(kept.c_str(), directory.file("hard").c_str()), 0);
    fs::create_symlink("DIREVO.DAT", directory.file("soft"));
    ASSERT_EQ(::mkfifo(directory.file("pipe").c_str(), 0666), 0);
    ASSERT_EQ(::mkfifo(directory.file("read pipe").c_str(), 0666), 0);
    // O_NONBLOCK lets this open return with no writer present. With a reader held, opening "read
    // pipe" for writing could succeed, so its refusal must come from the kind of file.
    const int reader = ::open(directory.file("read pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fs::create_directory(directory.file("folder"));
    struct Case {
        std::string path;
        const char* outcome;
    };
    const Case cases[] = {
        {kept, "kept file"},
        {directory.file("hard"), "kept file"},
        {directory.file("soft"), "kept file"},
        {directory.path + "/./DIREVO.DAT", "kept file"},
        {directory.file("pipe"), "not a file"},
        {directory.file("read pipe"), "not a file"},
        {"/dev/null", "not a file"},
        {directory.file("folder"), "not a file"},
        {directory.file("missing/timing.log"), "failed"},
    };
    for (const Case& c : cases) {
        const FreshFile opened = openFileAnew(c.path, kept);
        EXPECT_STREQ(outcomeName(opened.outcome), c.outcome) << c.path;
        EXPECT_FALSE(opened.file.valid()) << c.path;
    }
    EXPECT_EQ(readText(kept), "1,15,5\r\n");
    char byte = 0;
    // 0 is the end of the pipe: empty and with no writer left. A byte written would give 1, and a
    // writer still open would give -1.
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "something was written into the pipe";
    ::close(reader);
}

}  // namespace
}  // namespace vantorel
