/*
 * Checks how the three stored numbers are read from bytes, loaded from a file and saved again, and
 * which error number and site each failure gives. Helpers turn a result or a RunTimeError into one
 * string, so a single comparison covers success and failure. Each test that touches the disk works
 * in a temporary directory, whose listing after a save shows stray files. Tests that need lowered
 * privileges, a resource limit or mounts of their own run their body in a forked child, and the
 * parent compares the string it sends back. Where the system does not allow such a set-up, the
 * test is skipped.
 */
#include "app/setup_file.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/run_time_error.hpp"
#include "support/case_names.hpp"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// A directory of its own for every test, removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        // An unset and an empty TMPDIR both fall back to /tmp.
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                              "/vantorel-setup-XXXXXX";
        // mkdtemp replaces the six X's in the string itself, so it needs a writable buffer, and
        // path_ may be taken from it only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
        }
        path_ = pattern;
    }
    // Not copyable, since each copy would remove the directory when it goes.
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory() {
        std::error_code ignored;
        // Some tests take the write bit from the directory, and without it an ordinary owner could
        // not delete the entries. The overloads with an error code are used because a destructor
        // must not throw.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string setupFile() const { return file(SETUP_FILE_NAME); }

private:
    std::string path_;
};

// Returns void because a fatal assertion needs that; a failure ends this function but not the test
// that called it. Binary mode and the explicit length keep CR LF, Ctrl-Z and the like exactly as
// given.
void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened reads as an empty string, so tests pair this with a listing where
// the file's existence matters.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The names in a directory, sorted and joined by blanks: a temporary file
// left behind shows here.
std::string listing(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is iterated in no fixed order. Names are sorted by byte value: a leading dot
    // comes first, then capitals, then small letters, and expected listings have to be written in
    // that order.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const auto& name : names) {
        joined += (joined.empty() ? "" : " ") + name;
    }
    return joined;
}

// Compares segment and offset one by one and gives the site a readable name. An error raised at a
// site not in the list becomes "elsewhere", so it fails the comparison with a clear message.
std::string siteName(ErrorLocation location) {
    const std::pair<ErrorLocation, const char*> sites[] = {
        {site::OPEN_SETUP_FOR_READING, "open for reading"},
        {site::READ_SETUP, "read"},
        {site::OPEN_SETUP_FOR_WRITING, "open for writing"},
        {site::WRITE_SETUP, "write"},
        {site::CLOSE_SETUP, "close"},
    };
    for (const auto& [where, name] : sites) {
        if (where.segment == location.segment && where.offset == location.offset) {
            return name;
        }
    }
    return "elsewhere";
}

// Gives text such as "error 62 at read"; the expected strings in the tables must match it to the
// letter.
std::string describe(const RunTimeError& error) {
    return "error " + std::to_string(numberOf(error.number)) + " at " + siteName(error.location);
}

// A stream prints a float with six significant digits, so 1E30 becomes "1e+30" and values that
// differ only beyond that look alike. The round-trip test therefore compares the floats themselves
// too.
std::string describe(const StoredSetup& setup) {
    std::ostringstream text;
    text << setup.speedFactor << "," << setup.flashColor << "," << setup.lightColor;
    return text.str();
}

// What reading the bytes gives: the three values, or the error and its site.
std::string readOutcome(std::string_view bytes) {
    try {
        return describe(readSetupItems(bytes));
    } catch (const RunTimeError& error) {
        return describe(error);
    }
}

// Only RunTimeError becomes part of the outcome; an exception of another type passes through and
// fails the test.
std::string loadOutcome(const std::string& directory) {
    try {
        return describe(loadSetupFile(directory));
    } catch (const RunTimeError& error) {
        return describe(error);
    }
}

std::string saveOutcome(const StoredSetup& setup, const std::string& directory) {
    try {
        saveSetupFile(setup, directory);
        return "saved";
    } catch (const RunTimeError& error) {
        return describe(error);
    }
}

// Thrown inside a child to skip the test, with the reason.
struct SkipChild {
    std::string reason;
};

struct ChildResult {
    bool skipped = false;
    // What the body returned, or the reason for skipping when skipped is set.
    std::string report;
};

// Runs `body` in a forked child, so that dropped privileges, a private mount
// namespace or a lowered resource limit end with it. The child reports a
// string, which the parent compares.
template <typename Body>
ChildResult runInChild(Body body) {
    // An exit status that marks a skipped child; a body that ran, whatever it reports, exits with
    // 0.
    constexpr int SKIP_STATUS = 77;
    int channel[2];
    if (::pipe(channel) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        std::string report;
        int status = 0;
        try {
            // The body runs in a copy of the process, so an expectation that fails here is not
            // counted by the parent. Whatever matters has to be in the returned string. No
            // exception may leave this block either, or the child would go on running the parent's
            // tests.
            report = body();
        } catch (const SkipChild& skip) {
            report = skip.reason;
            status = SKIP_STATUS;
        } catch (const RunTimeError& error) {
            report = "unexpected " + describe(error);
        } catch (...) {
            report = "unexpected exception";
        }
        // A write may take only part of the report, so it is repeated from where it stopped. The
        // child then leaves through _exit, which runs no destructors, so the parent's
        // TemporaryDirectory is not removed from here.
        for (std::size_t done = 0; done < report.size();) {
            const ssize_t written = ::write(channel[1], report.data() + done, report.size() - done);
            if (written <= 0) {
                break;
            }
            done += static_cast<std::size_t>(written);
        }
        ::_exit(status);
    }
    ::close(channel[1]);
    ChildResult result;
    char buffer[512];
    // The read ends with 0 only when no write end is open any more, which is why the parent closed
    // its own first. The pipe is emptied before waitpid, since a child with a report larger than
    // the pipe holds would otherwise wait for a reader while the parent waits for it.
    for (ssize_t length; (length = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        result.report.append(buffer, static_cast<std::size_t>(length));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal, such as the alarm of a stuck load, fails the test here.
    EXPECT_TRUE(WIFEXITED(status)) << "child ended abnormally";
    result.skipped = WIFEXITED(status) && WEXITSTATUS(status) == SKIP_STATUS;
    return result;
}

// In a child: become an ordinary user, so that permission bits apply (the
// tests may well run as root). A user that is not root already is one.
void becomeOrdinaryUser(const std::string& directory) {
    constexpr uid_t NOBODY = 65534;
    // The groups go first, because after setuid the process may no longer change them. For root,
    // setuid sets the real, effective and saved user, so there is no way back; this belongs in a
    // child only.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)) {
        throw SkipChild{"cannot drop privileges"};
    }
    // The directory may lie below one that only its owner can enter, for instance through TMPDIR.
    // Every permission test would then see an access error for the wrong reason, so it is skipped.
    if (::access(directory.c_str(), X_OK) != 0) {
        throw SkipChild{"the test directory is out of an ordinary user's reach"};
    }
}

bool writeProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The kernel takes an id map in one write only, so a short write counts as a failure and is
    // not continued.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// In a child: a mount namespace of its own, so mounts made for the test are
// invisible outside and vanish with the child. An ordinary user gets one
// inside a user namespace of its own, where the system allows that.
void enterPrivateMounts() {
    if (::unshare(CLONE_NEWNS) != 0) {
        // Read before the second unshare: in a new user namespace without a map, the ids would
        // come back as the overflow id.
        const std::string uid = std::to_string(::geteuid());
        const std::string gid = std::to_string(::getegid());
        // The order matters: an ordinary user may write gid_map only after setgroups is denied.
        // With user 1000 the map reads "0 1000 1", so id 0 inside stands for 1000 outside, for a
        // single id. That gives the child the right to mount within its namespace.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            !writeProcFile("/proc/self/setgroups", "deny") ||
            !writeProcFile("/proc/self/uid_map", "0 " + uid + " 1") ||
            !writeProcFile("/proc/self/gid_map", "0 " + gid + " 1")) {
            throw SkipChild{"no private mount namespace here"};
        }
    }
    // A new namespace starts with copies of the mounts, which may still be shared with the
    // outside; without this step a mount made here could appear there.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        throw SkipChild{"cannot make the mounts private"};
    }
}

// Covers the directory with an empty file system of 64 KB, small enough to fill at once. Files
// made before the mount are hidden by it, so the old setup file has to be written afterwards.
void mountSmallFileSystem(const std::string& directory) {
    if (::mount("tmpfs", directory.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
        throw SkipChild{"cannot mount a tmpfs"};
    }
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test itself.
#define SKIP_IF_SKIPPED(result)          \
    if ((result).skipped) {              \
        GTEST_SKIP() << (result).report; \
    }

// The examples table ties this line to the setup {0.5F, 15, 5} and the next one to OTHER_SETUP.
// Tests of failed saves put this one in the old file and try to save OTHER_SETUP, so the bytes
// found afterwards tell which of the two is there.
constexpr std::string_view FIRST_EXAMPLE = "\x2E\x35\x2C\x31\x35\x2C\x35\x0D\x0A";
constexpr std::string_view SECOND_EXAMPLE = "\x31\x2C\x31\x30\x30\x2C\x30\x0D\x0A";
const StoredSetup OTHER_SETUP{1, 100, 0};

// --- The line of the file format -------------------------------------------

struct LineCase {
    StoredSetup setup;
    std::string_view bytes;
};

std::string describe(const LineCase& c) {
    return std::string(c.bytes);
}

class SetupFileLine : public ::testing::TestWithParam<LineCase> {};

// Checks the line twice, as built in memory and as found on disk, so a save that altered the bytes
// on the way would show.
TEST_P(SetupFileLine, SaveWritesExactlyTheLine) {
    const LineCase& example = GetParam();
    EXPECT_EQ(setupLine(example.setup), example.bytes);

    TemporaryDirectory directory;
    saveSetupFile(example.setup, directory.path());
    EXPECT_EQ(readFile(directory.setupFile()), example.bytes);
    EXPECT_EQ(listing(directory.path()), SETUP_FILE_NAME);
}

// The last case fixes the number format: no zero before the point, so 0.0001 is written .0001, no
// exponent for it, and no blanks between the items.
INSTANTIATE_TEST_SUITE_P(Examples, SetupFileLine,
                         ::testing::Values(LineCase{{0.5F, 15, 5}, FIRST_EXAMPLE},
                                           LineCase{{1, 100, 0}, SECOND_EXAMPLE},
                                           LineCase{{-2, 1.25F, 0.0001F}, "-2,1.25,.0001\r\n"}),
                         testing::CaseNames{});

TEST(SetupFileRoundTrip, EveryValueTheMenusCanSetReadsBackUnchanged) {
    // The speed factors 0.5 to 4 and the two rainbow colours; the loop adds the plain colours 0 to
    // 15. A value listed twice does no harm.
    std::vector<float> values = {0.5F, 1, 2, 3, 4, 100, 200};
    for (int color = 0; color <= 15; ++color) {
        values.push_back(static_cast<float>(color));
    }
    TemporaryDirectory directory;
    for (const float value : values) {
        // Each position once with the value, the others with neighbours of
        // their own, so a swapped pair of items shows.
        const StoredSetup setups[] = {{value, 15, 5}, {0.5F, value, 5}, {0.5F, 15, value}};
        for (const StoredSetup& setup : setups) {
            // All saves go to one directory, so each after the first also replaces an older line.
            saveSetupFile(setup, directory.path());
            const StoredSetup loaded = loadSetupFile(directory.path());
            EXPECT_EQ(describe(loaded), describe(setup)) << "value " << value;
            EXPECT_EQ(loaded.speedFactor, setup.speedFactor);
            EXPECT_EQ(loaded.flashColor, setup.flashColor);
            EXPECT_EQ(loaded.lightColor, setup.lightColor);
        }
    }
}

// --- Reading the items -----------------------------------------------------

struct ReadCase {
    const char* name;
    std::string bytes;
    // The three values as describe prints them, or the error with its site.
    std::string outcome;
};

// Leading zeros lengthen an item without changing its value, so the number read tells whether the
// tail was within the characters converted: 254 zeros and a 7 give 7, 255 zeros and a 7 give 0.
std::string longItem(std::size_t zeros, std::string_view tail) {
    return std::string(zeros, '0') + std::string(tail);
}

// An item ends at a comma, a CR, a space or Ctrl-Z, but not at a lone LF. An item ended at a space
// also swallows one comma or CR LF after the spaces: in "1 ,,3" the first comma belongs to the 1,
// the second stands for an empty item, and the result is 1,0,3. An item that has begun may be
// empty and reads as 0; where the data end before an item begins, the result is error 62. Numbers
// are converted item by item, so an overflow in the second comes before a missing third.
const ReadCase READ_CASES[] = {
    // The cases a hand-written file brings.
    {"blanks around the items, no line end", "\x20\x2E\x35\x20\x2C\x20\x31\x35\x20\x2C\x35",
     "0.5,15,5"},
    {"three lines ended by CR LF", ".5\r\n15\r\n5\r\n", "0.5,15,5"},
    {"three lines ended by LF alone are one item", ".5\n15\n5\n", "error 62 at read"},
    {"a fourth item is ignored", "1,2,3,4\r\n", "1,2,3"},
    {"an item of letters reads as 0", "abc,15,5\r\n", "0,15,5"},
    {"letters right after a number are ignored", "12abc,15,5\r\n", "12,15,5"},
    {"an empty line first is an empty item", "\r\n.5,15,5\r\n", "0,0.5,15"},
    {"Ctrl-Z where the third item should begin", "\x2E\x35\x2C\x31\x35\x2C\x1A\x35",
     "error 62 at read"},
    {"empty data", "", "error 62 at read"},
    // Separators.
    {"nothing between two commas reads as 0", "1,,3", "1,0,3"},
    {"a space ends an item, unlike a typed line", "1 500,2", "1,500,2"},
    {"items separated by spaces alone", "1 2   3", "1,2,3"},
    {"an item ended at a space takes one comma", "1 ,,3", "1,0,3"},
    {"an item ended at a space takes one CR LF", "1 \r\n2 \r\n3 \r\n", "1,2,3"},
    {"an empty line after an item ended at a space", "1 \r\n\r\n2", "1,0,2"},
    {"a CR after the one that ended an item", "1\r\r\n2", "1,0,2"},
    {"the LF after a CR is consumed with it", "1\r\n 2\r\n  3\r\n", "1,2,3"},
    {"a LF after the consumed one begins the next item", "1\r\n\n2,3", "1,2,3"},
    {"a LF begins an item even when it is the last byte", "1,2,\n", "1,2,0"},
    {"a CR before the third item is an empty third item", "1,2,\r\n", "1,2,0"},
    {"tabs are part of the item, and blanks to its number", "\t5,1\t,2", "5,1,2"},
    // The end of the data.
    {"the data end after a comma", "1,2,", "error 62 at read"},
    {"the data end after spaces: no item has begun", "1,2,   ", "error 62 at read"},
    {"the data end after an item ended at a space", "1,2 ", "error 62 at read"},
    {"only blanks", "   ", "error 62 at read"},
    {"Ctrl-Z ends the item in progress", "1,2,3\x1A", "1,2,3"},
    {"Ctrl-Z inside the first item", "7\x1A,2,3", "error 62 at read"},
    {"Ctrl-Z hides what follows it", "1,2\x1A,3", "error 62 at read"},
    {"one item is not three", "5", "error 62 at read"},
    // The number syntax of typed lines.
    {"exponents and sign", "1.5E2,1.5d2,-2", "150,150,-2"},
    {"radix forms", "&H10,&O17,&7", "16,15,7"},
    {"type suffixes that fit", "2%,3!,4#", "2,3,4"},
    {"no range check", "-7,1E30,999", "-7,1e+30,999"},
    // Errors of an item's number, in the order of the items.
    {"overflow", "1E39,1,2", "error 6 at read"},
    {"a fraction with the integer suffix", "1.5%,1,2", "error 13 at read"},
    {"overflow in the third item", "1,2,1E39", "error 6 at read"},
    {"an item's error comes before the missing ones", "1,1E39", "error 6 at read"},
    {"nothing after the third item is looked at", "1,2,3,1E39,1.5%", "1,2,3"},
    // Items longer than a typed line: read to their end, the first 255
    // characters converted.
    {"a long item is converted from its first 255 characters", longItem(254, "7") + ",8,9",
     "7,8,9"},
    {"characters past the first 255 are ignored", longItem(255, "7") + ",8,9", "0,8,9"},
    {"a long item does not spill into the next", std::string(300, 'x') + "9,8,7", "0,8,7"},
};

// GoogleTest finds the printer of a parameter by this name.
// NOLINTNEXTLINE(readability-identifier-naming)
void PrintTo(const ReadCase& readCase, std::ostream* out) {
    *out << readCase.name;
}

class SetupFileReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SetupFileReading, ReadsTheItems) {
    EXPECT_EQ(readOutcome(GetParam().bytes), GetParam().outcome);
}

// The file is read the same way as the bytes alone; a longer file takes more
// than one read of the system.
TEST_P(SetupFileReading, LoadingTheFileReadsTheSame) {
    TemporaryDirectory directory;
    writeFile(directory.setupFile(), GetParam().bytes);
    EXPECT_EQ(loadOutcome(directory.path()), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupFileReading, ::testing::ValuesIn(READ_CASES),
                         testing::CaseNames{});

// The file is 9806 bytes long. The 1 ends at its first space, and the other spaces with the comma
// after them form one separator, however many reads they are spread over.
TEST(SetupFileReading, ItemsSpreadOverManyReadsOfTheSystem) {
    TemporaryDirectory directory;
    // Spaces before an item are skipped however many there are.
    writeFile(directory.setupFile(), std::string(5000, ' ') + "1" + std::string(3000, ' ') + "," +
                                         std::string(700, ' ') + "2\r\n" + std::string(1100, ' ') +
                                         "3");
    EXPECT_EQ(loadOutcome(directory.path()), "1,2,3");
}

// Only three values are kept in memory and the save writes the whole line anew, so what follows
// the third item cannot survive.
TEST(SetupFileReading, AFourthItemIsGoneAfterTheNextSave) {
    TemporaryDirectory directory;
    writeFile(directory.setupFile(), "1,15,5,99\r\n");
    saveSetupFile(loadSetupFile(directory.path()), directory.path());
    EXPECT_EQ(readFile(directory.setupFile()), "1,15,5\r\n");
}

// --- Opening and reading the file ------------------------------------------

TEST(SetupFileLoading, MissingFileIsFileNotFound) {
    TemporaryDirectory directory;
    EXPECT_EQ(loadOutcome(directory.path()), "error 53 at open for reading");
}

TEST(SetupFileLoading, EmptyFileIsInputPastEnd) {
    TemporaryDirectory directory;
    writeFile(directory.setupFile(), "");
    EXPECT_EQ(loadOutcome(directory.path()), "error 62 at read");
}

TEST(SetupFileLoading, DirectoryOfThatNameCannotBeRead) {
    TemporaryDirectory directory;
    // Linux lets a directory be opened for reading and fails only at the read, yet the expected
    // site is the open. The kind of file must therefore be checked as part of opening.
    fs::create_directory(directory.setupFile());
    EXPECT_EQ(loadOutcome(directory.path()), "error 75 at open for reading");
}

TEST(SetupFileLoading, MissingDirectoryIsPathNotFound) {
    TemporaryDirectory directory;
    // The system reports ENOENT here just as for a missing file in an existing directory, and the
    // mapping table turns ENOENT into 53. The error number alone therefore cannot decide, and the
    // loader has to look at the directory to answer 76.
    EXPECT_EQ(loadOutcome(directory.file("missing")), "error 76 at open for reading");
    writeFile(directory.file("plain"), "1,2,3\r\n");
    EXPECT_EQ(loadOutcome(directory.file("plain")), "error 76 at open for reading");
}

TEST(SetupFileLoading, ThroughASymbolicLink) {
    TemporaryDirectory directory;
    fs::create_directory(directory.file("sub"));
    writeFile(directory.file("sub/real.dat"), "2,3,4\r\n");
    // The relative target is resolved from the directory of the link, not from the current
    // directory of the process.
    fs::create_symlink("sub/real.dat", directory.setupFile());
    EXPECT_EQ(loadOutcome(directory.path()), "2,3,4");
}

TEST(SetupFileLoading, SymbolicLinkLoopIsPathNotFound) {
    TemporaryDirectory directory;
    // The link names itself, so following it never ends and the system gives up with ELOOP, which
    // maps to 76.
    fs::create_symlink(SETUP_FILE_NAME, directory.setupFile());
    EXPECT_EQ(loadOutcome(directory.path()), "error 76 at open for reading");
}

TEST(SetupFileLoading, UnreadableFileIsAccessError) {
    TemporaryDirectory directory;
    writeFile(directory.setupFile(), FIRST_EXAMPLE);
    fs::permissions(directory.setupFile(), fs::perms::owner_write);
    // mkdtemp makes the directory for its owner alone. It is opened to all so that the ordinary
    // user in the child is stopped by the file's missing read bits and nothing else; root would
    // not be stopped by them at all.
    fs::permissions(directory.path(), fs::perms::all);
    const ChildResult result = runInChild([&] {
        becomeOrdinaryUser(directory.path());
        return loadOutcome(directory.path());
    });
    SKIP_IF_SKIPPED(result);
    EXPECT_EQ(result.report, "error 75 at open for reading");
}

// --- Saving -----------------------------------------------------------------

TEST(SetupFileSaving, LeavesOnlyTheNewLineInALongerFile) {
    TemporaryDirectory directory;
    // The old content is far longer than the new line and holds further lines and a Ctrl-Z, so any
    // remnant left behind it would show.
    writeFile(directory.setupFile(), std::string(10000, '7') + ",1,2\r\n3,4,5\r\n\x1A");
    saveSetupFile({0.5F, 15, 5}, directory.path());
    EXPECT_EQ(readFile(directory.setupFile()), FIRST_EXAMPLE);
    EXPECT_EQ(listing(directory.path()), SETUP_FILE_NAME);
}

TEST(SetupFileSaving, KeepsThePermissionBits) {
    TemporaryDirectory directory;
    // A newly created file has its mode cut by the umask, and with a usual one 0777 would lose its
    // write bits for others. These cases therefore need the old file's bits to be carried over.
    const mode_t modes[] = {0640, 0600, 0604, 0777};
    for (const mode_t mode : modes) {
        writeFile(directory.setupFile(), "9,9,9\r\n");
        ASSERT_EQ(::chmod(directory.setupFile().c_str(), mode), 0);
        saveSetupFile(OTHER_SETUP, directory.path());
        struct stat status {};
        ASSERT_EQ(::stat(directory.setupFile().c_str(), &status), 0);
        // The mask drops the file type and keeps the permission, set-id and sticky bits.
        EXPECT_EQ(status.st_mode & 07777U, mode);
        EXPECT_EQ(readFile(directory.setupFile()), SECOND_EXAMPLE);
    }
}

TEST(SetupFileSaving, NewFileTakesTheUmask) {
    TemporaryDirectory directory;
    // The umask belongs to the whole process. saveOutcome turns a failure into a string, so the
    // old mask is restored before anything is checked.
    const mode_t previous = ::umask(027);
    const std::string outcome = saveOutcome(OTHER_SETUP, directory.path());
    ::umask(previous);
    EXPECT_EQ(outcome, "saved");
    struct stat status {};
    ASSERT_EQ(::stat(directory.setupFile().c_str(), &status), 0);
    // A new file asks for 0666, and 0666 without the bits of 027 is 0640.
    EXPECT_EQ(status.st_mode & 07777U, 0640U);
}

TEST(SetupFileSaving, ReplacesTheTargetOfASymbolicLink) {
    TemporaryDirectory directory;
    fs::create_directory(directory.file("sub"));
    writeFile(directory.file("sub/real.dat"), "9,9,9\r\n");
    fs::create_symlink("sub/real.dat", directory.setupFile());
    saveSetupFile(OTHER_SETUP, directory.path());
    EXPECT_TRUE(fs::is_symlink(directory.setupFile()));
    EXPECT_EQ(fs::read_symlink(directory.setupFile()), "sub/real.dat");
    EXPECT_EQ(readFile(directory.file("sub/real.dat")), SECOND_EXAMPLE);
    // Both directories are listed, since a temporary file could be left beside the link or beside
    // its target.
    EXPECT_EQ(listing(directory.path()), "DIREVO.DAT sub");
    EXPECT_EQ(listing(directory.file("sub")), "real.dat");
}

// A setup kept under two names, one in another folder: a save through either
// name is seen through both.
TEST(SetupFileSaving, EveryHardLinkReadsTheNewLine) {
    TemporaryDirectory directory;
    fs::create_directory(directory.file("sub"));
    writeFile(directory.setupFile(), "9999,15,5\r\n3,4,5\r\n");
    fs::create_hard_link(directory.setupFile(), directory.file("sub/shared.dat"));
    // Renaming a new file over this name would leave the other name with the old bytes, so the
    // shared file itself must be rewritten. Its old content is longer than the new line, so it has
    // to be cut as well.
    saveSetupFile(OTHER_SETUP, directory.path());
    EXPECT_EQ(readFile(directory.setupFile()), SECOND_EXAMPLE);
    EXPECT_EQ(readFile(directory.file("sub/shared.dat")), SECOND_EXAMPLE);
    EXPECT_TRUE(fs::equivalent(directory.setupFile(), directory.file("sub/shared.dat")));
    EXPECT_EQ(listing(directory.path()), "DIREVO.DAT sub");
}

TEST(SetupFileSaving, FollowsAChainOfLinksToAFileStillToBeMade) {
    TemporaryDirectory directory;
    fs::create_directory(directory.file("sub"));
    fs::create_symlink(directory.file("sub/middle"), directory.setupFile());
    // This target is relative to sub, where the link stands. The chain runs from DIREVO.DAT to
    // sub/middle to sub/new.dat, and only the last does not exist yet.
    fs::create_symlink("new.dat", directory.file("sub/middle"));
    saveSetupFile(OTHER_SETUP, directory.path());
    EXPECT_EQ(readFile(directory.file("sub/new.dat")), SECOND_EXAMPLE);
    EXPECT_TRUE(fs::is_symlink(directory.setupFile()));
    EXPECT_TRUE(fs::is_symlink(directory.file("sub/middle")));
    EXPECT_EQ(loadOutcome(directory.path()), "1,100,0");
}

TEST(SetupFileSaving, SymbolicLinkLoopIsPathNotFound) {
    TemporaryDirectory directory;
    fs::create_symlink("other", directory.setupFile());
    fs::create_symlink(SETUP_FILE_NAME, directory.file("other"));
    EXPECT_EQ(saveOutcome(OTHER_SETUP, directory.path()), "error 76 at open for writing");
    EXPECT_EQ(listing(directory.path()), "DIREVO.DAT other");
}

TEST(SetupFileSaving, MissingDirectoryIsPathNotFound) {
    TemporaryDirectory directory;
    EXPECT_EQ(saveOutcome(OTHER_SETUP, directory.file("missing")), "error 76 at open for writing");
    EXPECT_EQ(saveOutcome(OTHER_SETUP, directory.file("missing/deeper")),
              "error 76 at open for writing");
    writeFile(directory.file("plain"), "x");
    EXPECT_EQ(saveOutcome(OTHER_SETUP, directory.file("plain")), "error 76 at open for writing");
    // The failed saves created neither of the missing directories.
    EXPECT_EQ(listing(directory.path()), "plain");
}

TEST(SetupFileSaving, DirectoryOfThatNameIsAccessError) {
    TemporaryDirectory directory;
    fs::create_directory(directory.setupFile());
    // With an entry inside, the directory also shows whether a refused save removed or emptied it.
    writeFile(directory.file("DIREVO.DAT/inside"), "kept");
    EXPECT_EQ(saveOutcome(OTHER_SETUP, directory.path()), "error 75 at open for writing");
    EXPECT_EQ(readFile(directory.file("DIREVO.DAT/inside")), "kept");
    EXPECT_EQ(listing(directory.path()), SETUP_FILE_NAME);
}

// --- Only a regular file is read or written ---------------------------------

// What DIREVO.DAT may be instead of a regular file. A pipe would hold the
// open until a writer comes (or, with one, the read until it writes); a
// device may never end (/dev/zero), or take everything and keep nothing.
struct NotAFileCase {
    const char* name;
    // Makes it where the setup file should be; the descriptor the test keeps
    // open while it runs, or -1.
    int (*make)(const std::string& setupFile);
};

bool isCharacterDevice(const char* path) {
    struct stat status {};
    return ::stat(path, &status) == 0 && S_ISCHR(status.st_mode);
}

// Returns -2 when the device is not there, as in a bare container, and the test is then skipped;
// -1 means made, with nothing to hold open.
int linkTo(const char* device, const std::string& setupFile) {
    if (!isCharacterDevice(device)) {
        return -2;
    }
    fs::create_symlink(device, setupFile);
    return -1;
}

const NotAFileCase NOT_A_FILE_CASES[] = {
    {"a directory",
     [](const std::string& setupFile) {
         fs::create_directory(setupFile);
         return -1;
     }},
    {"a pipe without a writer or a reader",
     [](const std::string& setupFile) { return ::mkfifo(setupFile.c_str(), 0666) == 0 ? -1 : -2; }},
    // Opened for both, the test holds a writer and a reader that never write
    // or read.
    {"a pipe held open",
     [](const std::string& setupFile) {
         if (::mkfifo(setupFile.c_str(), 0666) != 0) {
             return -2;
         }
         // On Linux, opening a pipe for both directions does not wait for a partner. O_NONBLOCK
         // matters for the test's last read, which must return at once when the pipe is empty.
         return ::open(setupFile.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
     }},
    {"a link to /dev/zero",
     [](const std::string& setupFile) { return linkTo("/dev/zero", setupFile); }},
    {"a link to /dev/null",
     [](const std::string& setupFile) { return linkTo("/dev/null", setupFile); }},
    {"a link to /dev/full",
     [](const std::string& setupFile) { return linkTo("/dev/full", setupFile); }},
};

class SetupFileNotAFile : public ::testing::TestWithParam<NotAFileCase> {};

// What DIREVO.DAT is: its type, through links, and what a link names.
std::string whatIsThere(const std::string& setupFile) {
    // Uses lstat, so a link is described as a link and not as the device it names.
    struct stat status {};
    if (::lstat(setupFile.c_str(), &status) != 0) {
        return "nothing";
    }
    if (S_ISLNK(status.st_mode)) {
        return "a link to " + fs::read_symlink(setupFile).string();
    }
    return S_ISDIR(status.st_mode) ? "a directory" : S_ISFIFO(status.st_mode) ? "a pipe" : "other";
}

// Both run in a child that a stuck open or an endless read cannot keep: an
// alarm ends it. The save runs as an ordinary user, so that a fault could
// never replace or change a device.
TEST_P(SetupFileNotAFile, IsRefusedAtOnceWithoutAWaitOrAWrite) {
    TemporaryDirectory directory;
    // With the directory open to all, the ordinary user could create and rename files in it, so a
    // refusal has to come from what stands at the name.
    fs::permissions(directory.path(), fs::perms::all);
    const int held = GetParam().make(directory.setupFile());
    if (held == -2) {
        GTEST_SKIP() << "cannot make " << GetParam().name;
    }
    const std::string before = whatIsThere(directory.setupFile());
    constexpr unsigned LIMIT_SECONDS = 10;
    // If the load hangs, the alarm's signal ends the child, and runInChild reports an abnormal end
    // where the test would otherwise never finish.
    const ChildResult loaded = runInChild([&] {
        ::alarm(LIMIT_SECONDS);
        return loadOutcome(directory.path());
    });
    EXPECT_EQ(loaded.report, "error 75 at open for reading");
    const ChildResult saved = runInChild([&] {
        ::alarm(LIMIT_SECONDS);
        becomeOrdinaryUser(directory.path());
        return saveOutcome(OTHER_SETUP, directory.path());
    });
    // A skip concerns the save alone; the load above has been checked by then, so the test goes
    // on.
    if (!saved.skipped) {
        EXPECT_EQ(saved.report, "error 75 at open for writing");
    }
    EXPECT_EQ(whatIsThere(directory.setupFile()), before);
    EXPECT_EQ(listing(directory.path()), SETUP_FILE_NAME);
    if (held >= 0) {
        char byte = 0;
        // The held descriptor keeps a writer open, so an empty pipe gives -1 and not an end of
        // file. A single byte written by the save would make this 1.
        EXPECT_EQ(::read(held, &byte, 1), -1) << "the save wrote into the pipe";
        ::close(held);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupFileNotAFile, ::testing::ValuesIn(NOT_A_FILE_CASES),
                         testing::CaseNames{});

// --- Failed saves leave the old file as it was ------------------------------

TEST(SetupFileFailedSave, ReadOnlyFileIsAccessError) {
    TemporaryDirectory directory;
    writeFile(directory.setupFile(), FIRST_EXAMPLE);
    fs::permissions(directory.setupFile(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The directory is open to all: only the file's own bits forbid the save.
    fs::permissions(directory.path(), fs::perms::all);
    const ChildResult result = runInChild([&] {
        becomeOrdinaryUser(directory.path());
        return saveOutcome(OTHER_SETUP, directory.path());
    });
    SKIP_IF_SKIPPED(result);
    // Replacing a file by a rename needs only the directory's permission, which is granted here,
    // so the save has to respect the file's own write bit by itself.
    EXPECT_EQ(result.report, "error 75 at open for writing");
    EXPECT_EQ(readFile(directory.setupFile()), FIRST_EXAMPLE);
    EXPECT_EQ(listing(directory.path()), SETUP_FILE_NAME);
}

// The file size limit makes the write itself fail, with no privileges needed.
TEST(SetupFileFailedSave, FailedWriteRemovesTheTemporaryFile) {
    TemporaryDirectory directory;
    writeFile(directory.setupFile(), FIRST_EXAMPLE);
    const ChildResult result = runInChild([&] {
        // By default this signal would kill the child at the first write past the limit; ignored,
        // it lets the write fail with EFBIG, which maps to 57. The limit of 0 applies to regular
        // files, so the child can still send its report through the pipe.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{0, 0};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            throw SkipChild{"cannot limit the file size"};
        }
        return saveOutcome(OTHER_SETUP, directory.path());
    });
    SKIP_IF_SKIPPED(result);
    EXPECT_EQ(result.report, "error 57 at write");
    EXPECT_EQ(readFile(directory.setupFile()), FIRST_EXAMPLE);
    EXPECT_EQ(listing(directory.path()), SETUP_FILE_NAME);
}

TEST(SetupFileFailedSave, FullFileSystemIsDiskFull) {
    TemporaryDirectory directory;
    const ChildResult result = runInChild([&] {
        enterPrivateMounts();
        mountSmallFileSystem(directory.path());
        // Written before the filler, while there is still room for the old line.
        writeFile(directory.setupFile(), FIRST_EXAMPLE);
        const int filler = ::open(directory.file("filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(4096, 'f');
        // Partial writes count as progress; the loop stops at the first write that fails, when no
        // room is left.
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
        // The mount vanishes with the child and the parent sees only the directory beneath it. The
        // file's bytes and the listing therefore have to be collected here and travel in the
        // report.
        const std::string outcome = saveOutcome(OTHER_SETUP, directory.path());
        return outcome + " | " + readFile(directory.setupFile()) + " | " +
               listing(directory.path());
    });
    SKIP_IF_SKIPPED(result);
    EXPECT_EQ(result.report,
              "error 61 at write | " + std::string(FIRST_EXAMPLE) + " | DIREVO.DAT filler");
}

TEST(SetupFileFailedSave, ReadOnlyFileSystemIsPermissionDenied) {
    TemporaryDirectory directory;
    const ChildResult result = runInChild([&] {
        enterPrivateMounts();
        mountSmallFileSystem(directory.path());
        writeFile(directory.setupFile(), FIRST_EXAMPLE);
        // Remounted only after the old file is written, as nothing could be written later. The
        // save then fails while opening, with EROFS and so 70, but loading must still work.
        if (::mount(nullptr, directory.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) !=
            0) {
            throw SkipChild{"cannot make the tmpfs read-only"};
        }
        const std::string outcome = saveOutcome(OTHER_SETUP, directory.path());
        return outcome + " | " + loadOutcome(directory.path()) + " | " + listing(directory.path());
    });
    SKIP_IF_SKIPPED(result);
    EXPECT_EQ(result.report, "error 70 at open for writing | 0.5,15,5 | DIREVO.DAT");
}

// A file mounted over DIREVO.DAT cannot be replaced: the rename fails after
// the new line was written, and the temporary file must go again.
TEST(SetupFileFailedSave, FailedRenameRemovesTheTemporaryFile) {
    TemporaryDirectory directory;
    writeFile(directory.setupFile(), "9,9,9\r\n");
    writeFile(directory.file("shadow.dat"), FIRST_EXAMPLE);
    const ChildResult result = runInChild([&] {
        enterPrivateMounts();
        // Within the child the name DIREVO.DAT now shows the bytes of shadow.dat. Renaming over a
        // mount point fails with EBUSY, which maps to 70, and is reported at the close site since
        // the write had already succeeded.
        if (::mount(directory.file("shadow.dat").c_str(), directory.setupFile().c_str(), nullptr,
                    MS_BIND, nullptr) != 0) {
            throw SkipChild{"cannot bind-mount a file"};
        }
        const std::string outcome = saveOutcome(OTHER_SETUP, directory.path());
        return outcome + " | " + readFile(directory.setupFile()) + " | " +
               listing(directory.path());
    });
    SKIP_IF_SKIPPED(result);
    EXPECT_EQ(result.report,
              "error 70 at close | " + std::string(FIRST_EXAMPLE) + " | DIREVO.DAT shadow.dat");
    // The parent is outside the child's mounts and sees the file that lay beneath, which must not
    // have changed either.
    EXPECT_EQ(readFile(directory.setupFile()), "9,9,9\r\n");
}

// --- Saving where the directory takes no new file --------------------------

struct ClosedDirectoryCase {
    const char* name;
    // The old file's bytes and permission bits; no file when bytes is null.
    const char* bytes;
    fs::perms mode;
    std::string outcome;
    // The file's content after the attempt; not looked at when there was no file.
    std::string after;
};

// A directory closed to new files, its owner included, still lets a file
// that may be written be overwritten in place.
TEST(SetupFileSaving, DirectoryClosedToNewFilesOverwritesInPlace) {
    const fs::perms readAll =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const ClosedDirectoryCase cases[] = {
        {"a longer old file is cut to the line", "9999,15,5\r\n3,4,5\r\n", fs::perms::all, "saved",
         std::string(SECOND_EXAMPLE)},
        {"a shorter old file grows to the line", "1\r\n", fs::perms::all, "saved",
         std::string(SECOND_EXAMPLE)},
        {"a read-only file is still an access error", "9,9,9\r\n", readAll,
         "error 75 at open for writing", "9,9,9\r\n"},
        {"no file to overwrite is an access error", nullptr, fs::perms::none,
         "error 75 at open for writing", ""},
    };
    for (const ClosedDirectoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        // The inode number stays the same only if the file is written in place; a new file renamed
        // over it would bring its own.
        ino_t before = 0;
        if (c.bytes != nullptr) {
            writeFile(directory.setupFile(), c.bytes);
            fs::permissions(directory.setupFile(), c.mode);
            struct stat status {};
            ASSERT_EQ(::stat(directory.setupFile().c_str(), &status), 0);
            before = status.st_ino;
        }
        // Read and search for everybody, write for nobody: no file can be created, renamed or
        // removed here, while opening an existing one for writing depends on that file's bits
        // alone.
        fs::permissions(directory.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                              fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
        const ChildResult result = runInChild([&] {
            becomeOrdinaryUser(directory.path());
            return saveOutcome(OTHER_SETUP, directory.path());
        });
        // Leaves the whole test and not just this case, since privileges that cannot be dropped
        // once cannot be dropped for the others.
        SKIP_IF_SKIPPED(result);
        EXPECT_EQ(result.report, c.outcome);
        if (c.bytes == nullptr) {
            EXPECT_EQ(listing(directory.path()), "");
            continue;
        }
        EXPECT_EQ(readFile(directory.setupFile()), c.after);
        EXPECT_EQ(listing(directory.path()), SETUP_FILE_NAME);
        struct stat status {};
        ASSERT_EQ(::stat(directory.setupFile().c_str(), &status), 0);
        EXPECT_EQ(status.st_ino, before) << "the file was replaced, not overwritten";
        EXPECT_EQ(fs::status(directory.setupFile()).permissions(), c.mode);
    }
}

// --- Saves that are killed ----------------------------------------------------

// Saves killed at any moment never leave the file incomplete, and whatever
// they leave beside it goes with the next save.
TEST(SetupFileSaving, KilledSavesLeaveNothingBehind) {
    TemporaryDirectory directory;
    writeFile(directory.setupFile(), FIRST_EXAMPLE);
    constexpr int KILLS = 200;
    int leftAfterKills = 0;
    // A fixed seed gives the same series of delays in every run, though not the same moments
    // within a save.
    unsigned seed = 12345;
    for (int kill = 0; kill < KILLS; ++kill) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Saves until it is killed; a failed save ends it, never the tests.
            try {
                // The two setups alternate, so a complete file holds one of exactly two lines, and
                // any mixture or cut line is recognised after the kill.
                for (int i = 0;; ++i) {
                    saveSetupFile(i % 2 == 0 ? OTHER_SETUP : StoredSetup{0.5F, 15, 5},
                                  directory.path());
                }
            } catch (...) {
                ::_exit(1);
            }
        }
        // Unsigned arithmetic wraps around by definition. The delay uses the bits from 16 up,
        // because the low bits of such a generator repeat quickly, and lies between 200 and 1999
        // microseconds.
        seed = seed * 1103515245U + 12345U;
        ::usleep(200 + (seed >> 16U) % 1800);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The child loops for ever, so it exits by itself only when a save throws; an end by
        // signal means that every save up to the kill succeeded.
        ASSERT_TRUE(WIFSIGNALED(status)) << "a save failed";
        const std::string loaded = loadOutcome(directory.path());
        ASSERT_TRUE(loaded == "1,100,0" || loaded == "0.5,15,5") << loaded;
        // Counted and recorded but not asserted, as timing decides whether a kill falls while a
        // temporary file exists. What is asserted is that the undisturbed save after the loop
        // clears them all.
        if (listing(directory.path()) != SETUP_FILE_NAME) {
            ++leftAfterKills;
        }
    }
    RecordProperty("kills_that_left_a_file_until_the_next_save", leftAfterKills);
    saveSetupFile(OTHER_SETUP, directory.path());
    EXPECT_EQ(listing(directory.path()), SETUP_FILE_NAME);
    EXPECT_EQ(readFile(directory.setupFile()), SECOND_EXAMPLE);
}

// Only a file of a temporary name that no save holds is taken for a leftover.
TEST(SetupFileSaving, RemovesOnlyTheLeftoversOfKilledSaves) {
    TemporaryDirectory directory;
    writeFile(directory.setupFile(), FIRST_EXAMPLE);
    // Each name misses the pattern in one respect: no ending .saving, three or seven characters
    // where the leftovers below have six, or no leading dot.
    const char* kept[] = {".DIREVO.DAT.backup", ".DIREVO.DAT.abcdef", ".DIREVO.DAT.abc.saving",
                          ".DIREVO.DAT.abcdefg.saving", "DIREVO.DAT.abcdef.saving"};
    for (const char* name : kept) {
        writeFile(directory.file(name), FIRST_EXAMPLE);
    }
    // This one fits the pattern and nobody holds it locked, as after a kill, when the system
    // releases the locks of the dead process. It is the only file the save may remove.
    writeFile(directory.file(".DIREVO.DAT.Left01.saving"), FIRST_EXAMPLE);
    // A save still under way holds its file locked.
    writeFile(directory.file(".DIREVO.DAT.InUse2.saving"), FIRST_EXAMPLE);
    const int held = ::open(directory.file(".DIREVO.DAT.InUse2.saving").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // Such a lock belongs to the opened file and not to the process, so the save finds it taken
    // even though it runs in the same process. It has to be held until the save has returned.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    saveSetupFile(OTHER_SETUP, directory.path());
    ::close(held);
    EXPECT_EQ(listing(directory.path()),
              ".DIREVO.DAT.InUse2.saving .DIREVO.DAT.abc.saving .DIREVO.DAT.abcdef "
              ".DIREVO.DAT.abcdefg.saving .DIREVO.DAT.backup DIREVO.DAT DIREVO.DAT.abcdef.saving");
    EXPECT_EQ(readFile(directory.setupFile()), SECOND_EXAMPLE);
}

// --- The failure mapping ----------------------------------------------------

struct MappingCase {
    // The host's errno, followed by the number expected for it from each of the three mapping
    // functions.
    int err;
    int openRead;
    int openWrite;
    int readWrite;
};

TEST(SetupFileErrors, HostFailuresMapToTheErrorsOfTheTable) {
    // Most failures give one number wherever they happen. The last four, among them 0 for no known
    // cause, have no entry of their own and take the fallback of the step: 53 when opening for
    // reading, 67 when opening for writing and 57 when reading or writing. That is why the save
    // under a file size limit, which fails with EFBIG, expects 57.
    const MappingCase cases[] = {
        {ENOENT, 53, 53, 53},      {ENOTDIR, 76, 76, 76},   {ENAMETOOLONG, 76, 76, 76},
        {ELOOP, 76, 76, 76},       {EACCES, 75, 75, 75},    {EPERM, 75, 75, 75},
        {EISDIR, 75, 75, 75},      {ETXTBSY, 70, 70, 70},   {EROFS, 70, 70, 70},
        {EBUSY, 70, 70, 70},       {ENOSPC, 61, 61, 61},    {EDQUOT, 61, 61, 61},
        {EMFILE, 67, 67, 67},      {ENFILE, 67, 67, 67},    {EIO, 57, 57, 57},
        {ENXIO, 68, 68, 68},       {ENODEV, 68, 68, 68},    {ENOMEDIUM, 71, 71, 71},
        {EMEDIUMTYPE, 72, 72, 72}, {EXDEV, 75, 75, 75},     {EINVAL, 53, 67, 57},
        {EFBIG, 53, 67, 57},       {EOVERFLOW, 53, 67, 57}, {0, 53, 67, 57},
    };
    for (const MappingCase& c : cases) {
        EXPECT_EQ(numberOf(errorNumberForOpenRead(c.err)), c.openRead) << std::strerror(c.err);
        EXPECT_EQ(numberOf(errorNumberForOpenWrite(c.err)), c.openWrite) << std::strerror(c.err);
        EXPECT_EQ(numberOf(errorNumberForReadWrite(c.err)), c.readWrite) << std::strerror(c.err);
    }
}

}  // namespace
}  // namespace vantorel
