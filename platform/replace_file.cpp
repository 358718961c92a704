#include "platform/replace_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/fd_io.hpp"

namespace vantorel {

namespace {

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Ends the replacing: caught by replaceFile(), which reports it.
struct Failed {
    ReplaceFailure failure;
};

[[noreturn]] void fail(ReplaceStep step, int err, const std::string& path) {
    throw Failed{{step, err, err == ENOENT && inAMissingDirectory(path)}};
}

// The text of a symbolic link, however long.
std::string readLinkText(const std::string& link) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            fail(ReplaceStep::OPEN, errno, link);
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return {buffer.data(), static_cast<std::size_t>(length)};
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The file a replacement replaces: the end of the path's chain of symbolic
// links, which need not exist yet (a dangling link names the file to create).
std::string resolveTarget(std::string path) {
    // The kernel's own limit on links followed in one lookup.
    constexpr int MAX_LINKS = 40;
    for (int links = 0;; ++links) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            const int err = errno;
            if (err == ENOENT) {
                return path;
            }
            fail(ReplaceStep::OPEN, err, path);
        }
        if (!S_ISLNK(status.st_mode)) {
            return path;
        }
        if (links == MAX_LINKS) {
            fail(ReplaceStep::OPEN, ELOOP, path);
        }
        std::string text = readLinkText(path);
        if (!text.empty() && text.front() == '/') {
            path = std::move(text);
        } else {
            // A relative link is relative to the directory the link lies in.
            path = parentOf(path).append("/").append(text);
        }
    }
}

void writeContent(int fd, std::string_view content) {
    const WriteOutcome outcome = writeAll(fd, content, WAIT_FOR_ROOM_FOREVER);
    if (outcome.complete(content)) {
        return;
    }
    // A disk that takes fewer bytes than it was given is full.
    throw Failed{{ReplaceStep::WRITE, outcome.written == 0 ? outcome.error : 0, false}};
}

void closeAfterWriting(FileDescriptor& file) {
    if (const int err = file.close(); err != 0) {
        throw Failed{{ReplaceStep::CLOSE, err, false}};
    }
}

// A directory, a pipe or a device where the file should be is neither
// replaced nor written: a pipe may wait for ever for a reader, a device may
// take everything and keep nothing, and a new file in its place would hide
// it from whoever made it.
[[noreturn]] void failNotAFile() {
    throw Failed{{ReplaceStep::OPEN, 0, false, true}};
}

void refuseUnlessAFile(const std::string& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        failNotAFile();
    }
}

constexpr std::string_view NAME_LETTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t NAME_SUFFIX_LENGTH = 6;
// Every temporary name ends so; only names of this exact shape are ever taken
// for a killed replacement's leftover, never a file a user made.
constexpr std::string_view TEMPORARY_ENDING = ".saving";

// ".DIREVO.DAT." for DIREVO.DAT: what every temporary name of the target
// begins with.
std::string temporaryPrefix(const std::string& target) {
    return "." + baseNameOf(target) + ".";
}

bool isTemporaryName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + NAME_SUFFIX_LENGTH + TEMPORARY_ENDING.size() ||
        !name.starts_with(prefix) || !name.ends_with(TEMPORARY_ENDING)) {
        return false;
    }
    const std::string_view letters = name.substr(prefix.size(), NAME_SUFFIX_LENGTH);
    return letters.find_first_not_of(NAME_LETTERS) == std::string_view::npos;
}

// A name no other file in the directory has, made unique by the exclusive
// creation or the link that follows.
std::string temporaryName(const std::string& target, unsigned attempt) {
    static std::uint64_t counter = 0;
    ++counter;
    std::uint64_t seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 32U) ^ (counter * 0x9E3779B97F4A7C15ULL) ^
        attempt;
    std::string name = parentOf(target) + "/" + temporaryPrefix(target);
    for (std::size_t i = 0; i < NAME_SUFFIX_LENGTH; ++i) {
        seed ^= seed >> 33U;
        seed *= 0xFF51AFD7ED558CCDULL;
        seed ^= seed >> 29U;
        name.push_back(NAME_LETTERS[seed % NAME_LETTERS.size()]);
    }
    return name.append(TEMPORARY_ENDING);
}

// The new content on its way: an unnamed file, which vanishes with its
// descriptor, or a named one, removed again unless it was put in place. It
// holds a lock on its file while it lives: a file of a temporary name that
// nobody holds locked was left by a replacement that was killed.
class TemporaryFile {
public:
    TemporaryFile(FileDescriptor file, std::string path)
        : file_(std::move(file)), path_(std::move(path)) {
        ::flock(file_.get(), LOCK_EX | LOCK_NB);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&&) = delete;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    // The name goes while the lock is still held, so no other replacement takes the
    // file for a leftover in between.
    ~TemporaryFile() {
        if (!committed_ && !path_.empty()) {
            ::unlink(path_.c_str());
        }
    }

    bool unnamed() const { return path_.empty(); }
    const std::string& path() const { return path_; }
    void name(std::string path) { path_ = std::move(path); }
    FileDescriptor& file() { return file_; }
    void commit() { committed_ = true; }

private:
    FileDescriptor file_;
    std::string path_;
    bool committed_ = false;
};

bool refusedByDirectory(int err) {
    return err == EACCES || err == EPERM;
}

// An unnamed file is linked into place through its entry in /proc; linking
// it by the descriptor alone needs a privilege.
bool unnamedFilesLinkable() {
    return ::access("/proc/self/fd", X_OK) == 0;
}

// Creates the file of the new content beside the target, unnamed where the
// file system has such files, so that a replacement killed now leaves nothing.
// `mode` bounds its permission bits from the start, so it is never more open
// than the file it replaces. A directory that takes no new file leaves
// `temporary` empty and gives the errno.
int createTemporary(const std::string& target, mode_t mode,
                    std::optional<TemporaryFile>& temporary) {
    if (unnamedFilesLinkable()) {
        const int fd = ::open(parentOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0) {
            temporary.emplace(FileDescriptor{fd}, "");
            return 0;
        }
        const int err = errno;
        if (refusedByDirectory(err)) {
            return err;
        }
        // A file system without unnamed files; a kernel without them takes
        // the flag for a directory.
        if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL) {
            fail(ReplaceStep::OPEN, err, target);
        }
    }
    constexpr unsigned ATTEMPTS = 100;
    std::string path;
    int err = EEXIST;
    for (unsigned attempt = 0; attempt < ATTEMPTS && err == EEXIST; ++attempt) {
        path = temporaryName(target, attempt);
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) {
            temporary.emplace(FileDescriptor{fd}, std::move(path));
            return 0;
        }
        err = errno;
    }
    if (refusedByDirectory(err)) {
        return err;
    }
    fail(ReplaceStep::OPEN, err, path);
}

// The errno of linking the unnamed file to `name`, or 0.
int linkUnnamed(const FileDescriptor& file, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(file.get());
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                            : errno;
}

// Puts the new content in place of the target. A link cannot replace a name,
// so an unnamed file replacing an old one gets a temporary name first, for the
// one step before the rename.
void putInPlace(TemporaryFile& temporary, const std::string& target, bool replacing) {
    if (temporary.unnamed()) {
        if (!replacing) {
            const int err = linkUnnamed(temporary.file(), target);
            if (err == 0) {
                temporary.commit();
                return;
            }
            // Made by someone else meanwhile: replaced like an old file.
            if (err != EEXIST) {
                fail(ReplaceStep::PLACE, err, target);
            }
        }
        constexpr unsigned ATTEMPTS = 100;
        int err = EEXIST;
        for (unsigned attempt = 0; attempt < ATTEMPTS && err == EEXIST; ++attempt) {
            std::string name = temporaryName(target, attempt);
            err = linkUnnamed(temporary.file(), name);
            if (err == 0) {
                temporary.name(std::move(name));
            }
        }
        if (err != 0) {
            fail(ReplaceStep::PLACE, err, target);
        }
    }
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
        fail(ReplaceStep::PLACE, errno, target);
    }
    temporary.commit();
}

// Removes the file at `path` when no live replacement holds it: the one that made it
// was killed between naming it and renaming it.
void removeIfLeftOver(const std::string& path) {
    const FileDescriptor file{
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat opened {};
    struct stat named {};
    // The name must still lead to the file that was locked: a replacement that has
    // just ended may have renamed it away, and its name be taken again.
    if (file.valid() && ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 &&
        ::fstat(file.get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
        ::unlink(path.c_str());
    }
}

// What killed replacements left beside the target goes with the next one.
void removeLeftovers(const std::string& target) {
    const std::string directory = parentOf(target);
    const std::string prefix = temporaryPrefix(target);
    std::vector<std::string> leftovers;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing{::opendir(directory.c_str()), ::closedir};
    if (!listing) {
        return;
    }
    while (const dirent* entry = ::readdir(listing.get())) {
        if (isTemporaryName(entry->d_name, prefix)) {
            leftovers.push_back(directory + "/" + entry->d_name);
        }
    }
    for (const std::string& path : leftovers) {
        removeIfLeftOver(path);
    }
}

void syncFile(int fd) {
    if (::fsync(fd) != 0 && errno != EINVAL) {
        throw Failed{{ReplaceStep::WRITE, errno, false}};
    }
}

// A directory that takes no new file still lets a writable file be changed,
// and a file with other links must be changed where it is. The content goes
// over the start of the old one before the file is cut to it, so a
// replacement stopped half-way leaves a file that begins with the whole
// content.
void overwriteInPlace(FileDescriptor& file, std::string_view content) {
    writeContent(file.get(), content);
    if (::ftruncate(file.get(), static_cast<off_t>(content.size())) != 0) {
        throw Failed{{ReplaceStep::WRITE, errno, false}};
    }
    syncFile(file.get());
    closeAfterWriting(file);
}

// Makes the rename itself durable; a directory that cannot be synced still
// holds the new file, so nothing is reported.
void syncDirectory(const std::string& directory) {
    FileDescriptor handle{::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (handle.valid()) {
        ::fsync(handle.get());
    }
}

void replace(const std::string& path, std::string_view content) {
    const std::string target = resolveTarget(path);

    refuseUnlessAFile(target);
    // Opening the old file for writing, without cutting it, asks the system
    // whether this user may change it at all; replacing it would only ask
    // the directory. It may have become something else since it was looked
    // at: a pipe without a reader refuses the open, anything else is seen
    // once it is open.
    mode_t mode = 0666;
    struct stat old {};
    FileDescriptor probe{::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (probe.valid()) {
        if (::fstat(probe.get(), &old) != 0) {
            fail(ReplaceStep::OPEN, errno, target);
        }
        if (!S_ISREG(old.st_mode)) {
            failNotAFile();
        }
        stopNonBlocking(probe.get());
        mode = old.st_mode & 0777U;
    } else if (const int err = errno; err == ENXIO) {
        failNotAFile();
    } else if (err != ENOENT) {
        fail(ReplaceStep::OPEN, err, target);
    }
    const bool replacing = probe.valid();
    // A replacement would leave the file's other names on the old content:
    // every name of a file with several links sees the new one.
    if (replacing && old.st_nlink > 1) {
        overwriteInPlace(probe, content);
        return;
    }

    removeLeftovers(target);
    std::optional<TemporaryFile> temporary;
    if (const int refused = createTemporary(target, mode, temporary); refused != 0) {
        if (!replacing) {
            fail(ReplaceStep::OPEN, refused, target);
        }
        overwriteInPlace(probe, content);
        return;
    }
    const int fd = temporary->file().get();
    if (replacing) {
        // The new file keeps the old one's owner and permission bits where the
        // system lets us; the creation mode already kept it from being more open.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Not ours to give away: the file stays with this user.
        }
        if (::fchmod(fd, old.st_mode & 07777U) != 0) {
            // A file system without permission bits keeps its own.
        }
    }
    writeContent(fd, content);
    syncFile(fd);
    putInPlace(*temporary, target, replacing);
    // Closed only now: an unnamed file is linked through its descriptor, and
    // a named one stays locked until it has left its temporary name. After a
    // successful sync a failed close is still reported.
    closeAfterWriting(temporary->file());
    syncDirectory(parentOf(target));
}

}  // namespace

std::optional<ReplaceFailure> replaceFile(const std::string& path, std::string_view content) {
    try {
        replace(path, content);
    } catch (const Failed& failed) {
        return failed.failure;
    }
    return std::nullopt;
}

bool inAMissingDirectory(const std::string& path) {
    return !isDirectory(parentOf(path));
}

}  // namespace vantorel
