#include "app/setup_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "console/item_scanner.hpp"
#include "console/number_format.hpp"
#include "console/run_time_error.hpp"
#include "platform/fd_io.hpp"

namespace vantorel {

namespace {

constexpr char CARRIAGE_RETURN = '\r';
constexpr char LINE_FEED = '\n';
// Byte 26 (Ctrl-Z) marks the end of a text file's data.
constexpr char END_OF_DATA = 26;
constexpr int ITEM_COUNT = 3;

// Reads the file's items one byte at a time, so that loading can stop as soon
// as the third item has ended: nothing after it is looked at.
class ItemReader {
public:
    // False once nothing more is read: the third item has ended or byte 26
    // has ended the data.
    bool take(char byte) {
        if (done()) {
            return false;
        }
        if (byte == END_OF_DATA) {
            dataEnded_ = true;
            return false;
        }
        if (state_ == State::AFTER_RETURN) {
            state_ = State::BEFORE_ITEM;
            if (byte == LINE_FEED) {
                return true;
            }
        } else if (state_ == State::AFTER_SPACE) {
            // An item ended at a space: its separator may still follow.
            if (byte == ' ') {
                return true;
            }
            state_ = State::BEFORE_ITEM;
            if (byte == ',') {
                return true;
            }
            if (byte == CARRIAGE_RETURN) {
                state_ = State::AFTER_RETURN;
                return true;
            }
        }
        if (state_ == State::BEFORE_ITEM && byte == ' ') {
            return true;
        }
        // Any other byte is part of an item, begun here if not before.
        switch (byte) {
            case ',':
                endItem(State::BEFORE_ITEM);
                break;
            case ' ':
                endItem(State::AFTER_SPACE);
                break;
            case CARRIAGE_RETURN:
                endItem(State::AFTER_RETURN);
                break;
            default:
                state_ = State::IN_ITEM;
                if (text_.size() < SETUP_ITEM_TEXT_LIMIT) {
                    text_.push_back(byte);
                }
                break;
        }
        return !done();
    }

    void takeAll(std::string_view bytes) {
        for (const char byte : bytes) {
            if (!take(byte)) {
                return;
            }
        }
    }

    // The data have ended: the item in progress ends with them, and an item
    // that has not begun by now is past the end.
    StoredSetup finish() {
        if (count_ < ITEM_COUNT && state_ == State::IN_ITEM) {
            endItem(State::BEFORE_ITEM);
        }
        if (count_ < ITEM_COUNT) {
            raiseError(ErrorNumber::INPUT_PAST_END, site::READ_SETUP);
        }
        return {values_[0], values_[1], values_[2]};
    }

    bool done() const { return dataEnded_ || count_ == ITEM_COUNT; }

private:
    enum class State { BEFORE_ITEM, IN_ITEM, AFTER_SPACE, AFTER_RETURN };

    // Unlike a typed answer, an item may carry anything after its number, and
    // an item with no number at all reads as 0; only a failed scan is an error.
    void endItem(State next) {
        const ScannedItem item = scanItem(text_, 0, ItemKind::NUMBER);
        if (item.error) {
            raiseError(*item.error, site::READ_SETUP);
        }
        values_[count_] = item.number;
        ++count_;
        text_.clear();
        state_ = next;
    }

    State state_ = State::BEFORE_ITEM;
    std::string text_;
    std::array<float, ITEM_COUNT> values_{};
    int count_ = 0;
    bool dataEnded_ = false;
};

// Errors that mean the same for every operation on the file; the others
// differ by operation.
struct FailureMapping {
    int err;
    ErrorNumber number;
};

constexpr std::array<FailureMapping, 20> COMMON_FAILURES = {{
    // PATH_NOT_FOUND instead when the directory is missing.
    {ENOENT, ErrorNumber::FILE_NOT_FOUND},
    {ENOTDIR, ErrorNumber::PATH_NOT_FOUND},
    {ENAMETOOLONG, ErrorNumber::PATH_NOT_FOUND},
    {ELOOP, ErrorNumber::PATH_NOT_FOUND},
    {EACCES, ErrorNumber::PATH_FILE_ACCESS_ERROR},
    {EPERM, ErrorNumber::PATH_FILE_ACCESS_ERROR},
    {EISDIR, ErrorNumber::PATH_FILE_ACCESS_ERROR},
    // A file cannot be renamed onto another file system (never met while the
    // temporary file lies beside its target).
    {EXDEV, ErrorNumber::PATH_FILE_ACCESS_ERROR},
    // A file in use by another process (being executed, or a mount point) is
    // the sharing violation here, a read-only file system the write-protected
    // disk.
    {ETXTBSY, ErrorNumber::PERMISSION_DENIED},
    {EBUSY, ErrorNumber::PERMISSION_DENIED},
    {EROFS, ErrorNumber::PERMISSION_DENIED},
    {ENOSPC, ErrorNumber::DISK_FULL},
    {EDQUOT, ErrorNumber::DISK_FULL},
    {EMFILE, ErrorNumber::TOO_MANY_FILES},
    {ENFILE, ErrorNumber::TOO_MANY_FILES},
    {EIO, ErrorNumber::DEVICE_IO_ERROR},
    {ENXIO, ErrorNumber::DEVICE_UNAVAILABLE},
    {ENODEV, ErrorNumber::DEVICE_UNAVAILABLE},
    // A drive without a medium is not ready; one whose medium it cannot read
    // has a media error.
    {ENOMEDIUM, ErrorNumber::DISK_NOT_READY},
    {EMEDIUMTYPE, ErrorNumber::DISK_MEDIA_ERROR},
}};

ErrorNumber mapFailure(int err, ErrorNumber otherwise) {
    for (const auto& mapping : COMMON_FAILURES) {
        if (mapping.err == err) {
            return mapping.number;
        }
    }
    return otherwise;
}

// Owns one open file descriptor.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Closes the descriptor; the errno of a failed close, or 0.
    int close() {
        const int fd = std::exchange(fd_, -1);
        // On Linux the descriptor is gone even when close reports EINTR, so
        // it is never closed a second time.
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
            return errno;
        }
        return 0;
    }

private:
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    int fd_;
};

std::string setupPath(const std::string& directory) {
    if (directory.empty()) {
        return SETUP_FILE_NAME;
    }
    if (directory.back() == '/') {
        return directory + SETUP_FILE_NAME;
    }
    return directory + "/" + SETUP_FILE_NAME;
}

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

// A missing file and a missing directory both come back as ENOENT; only the
// directory's absence is "Path not found".
ErrorNumber numberForMissing(ErrorNumber number, int err, const std::string& path) {
    if (err == ENOENT && !isDirectory(parentOf(path))) {
        return ErrorNumber::PATH_NOT_FOUND;
    }
    return number;
}

[[noreturn]] void raiseOpenWriteFailure(int err, const std::string& path) {
    raiseError(numberForMissing(errorNumberForOpenWrite(err), err, path),
               site::OPEN_SETUP_FOR_WRITING);
}

// The text of a symbolic link, however long.
std::string readLinkText(const std::string& link) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            raiseOpenWriteFailure(errno, link);
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return {buffer.data(), static_cast<std::size_t>(length)};
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The file that saving replaces: the end of DIREVO.DAT's chain of symbolic
// links, which need not exist yet (a dangling link names the file to create).
std::string resolveSaveTarget(std::string path) {
    // The kernel's own limit on links followed in one lookup.
    constexpr int MAX_LINKS = 40;
    for (int links = 0;; ++links) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            const int err = errno;
            if (err == ENOENT) {
                return path;
            }
            raiseOpenWriteFailure(err, path);
        }
        if (!S_ISLNK(status.st_mode)) {
            return path;
        }
        if (links == MAX_LINKS) {
            raiseOpenWriteFailure(ELOOP, path);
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

void writeLine(int fd, std::string_view line) {
    const WriteOutcome outcome = writeAll(fd, line, WAIT_FOR_ROOM_FOREVER);
    if (outcome.complete(line)) {
        return;
    }
    if (outcome.written == 0 && outcome.error != 0) {
        raiseError(errorNumberForReadWrite(outcome.error), site::WRITE_SETUP);
    }
    // A disk that takes fewer bytes than it was given is full.
    raiseError(ErrorNumber::DISK_FULL, site::WRITE_SETUP);
}

void closeAfterWriting(FileDescriptor& file) {
    if (const int err = file.close(); err != 0) {
        raiseError(errorNumberForReadWrite(err), site::CLOSE_SETUP);
    }
}

// The probe that opened the old file did not wait for a reader of a pipe;
// its writes wait like any other.
void waitOnWrites(const FileDescriptor& file) {
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
}

// A device or pipe that DIREVO.DAT names takes the line directly: it cannot
// be replaced, and is not cut to length.
void writeToDevice(FileDescriptor& device, std::string_view line) {
    writeLine(device.get(), line);
    closeAfterWriting(device);
}

constexpr std::string_view NAME_LETTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t NAME_SUFFIX_LENGTH = 6;
// Every temporary name ends so; only names of this exact shape are ever taken
// for a killed save's leftover, never a file a user made.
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
// nobody holds locked was left by a save that was killed.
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
    // The name goes while the lock is still held, so no other save takes the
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
// file system has such files, so that a save killed now leaves nothing.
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
            raiseOpenWriteFailure(err, target);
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
    raiseOpenWriteFailure(err, path);
}

// The errno of linking the unnamed file to `name`, or 0.
int linkUnnamed(const FileDescriptor& file, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(file.get());
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                            : errno;
}

[[noreturn]] void raisePlacingFailure(int err, const std::string& target) {
    raiseError(numberForMissing(errorNumberForReadWrite(err), err, target), site::CLOSE_SETUP);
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
                raisePlacingFailure(err, target);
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
            raisePlacingFailure(err, target);
        }
    }
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
        raisePlacingFailure(errno, target);
    }
    temporary.commit();
}

// Removes the file at `path` when no live save holds it: the one that made it
// was killed between naming it and renaming it.
void removeIfLeftOver(const std::string& path) {
    const FileDescriptor file{
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat opened {};
    struct stat named {};
    // The name must still lead to the file that was locked: a save that has
    // just ended may have renamed it away, and its name be taken again.
    if (file.valid() && ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 &&
        ::fstat(file.get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
        ::unlink(path.c_str());
    }
}

// What killed saves left beside the target goes with the next save.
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
        raiseError(errorNumberForReadWrite(errno), site::WRITE_SETUP);
    }
}

// A directory that takes no new file still lets a writable file be changed.
// The line goes over the start of the old one before the file is cut to it,
// so a save stopped half-way leaves a file that begins with the whole line.
void overwriteInPlace(FileDescriptor& file, std::string_view line) {
    writeLine(file.get(), line);
    if (::ftruncate(file.get(), static_cast<off_t>(line.size())) != 0) {
        raiseError(errorNumberForReadWrite(errno), site::WRITE_SETUP);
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

}  // namespace

StoredSetup readSetupItems(std::string_view bytes) {
    ItemReader reader;
    reader.takeAll(bytes);
    return reader.finish();
}

std::string setupLine(const StoredSetup& setup) {
    return formatNumberText(setup.speedFactor) + "," + formatNumberText(setup.flashColor) + "," +
           formatNumberText(setup.lightColor) + "\r\n";
}

StoredSetup loadSetupFile(const std::string& directory) {
    const std::string path = setupPath(directory);
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (!file.valid()) {
        const int err = errno;
        raiseError(numberForMissing(errorNumberForOpenRead(err), err, path),
                   site::OPEN_SETUP_FOR_READING);
    }
    ItemReader reader;
    std::array<char, 512> buffer{};
    while (!reader.done()) {
        const ssize_t length = ::read(file.get(), buffer.data(), buffer.size());
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            raiseError(errorNumberForReadWrite(errno), site::READ_SETUP);
        }
        if (length == 0) {
            break;
        }
        reader.takeAll({buffer.data(), static_cast<std::size_t>(length)});
    }
    const StoredSetup setup = reader.finish();
    if (const int err = file.close(); err != 0) {
        raiseError(errorNumberForReadWrite(err), site::CLOSE_SETUP);
    }
    return setup;
}

void saveSetupFile(const StoredSetup& setup, const std::string& directory) {
    const std::string line = setupLine(setup);
    const std::string target = resolveSaveTarget(setupPath(directory));

    // Opening the old file for writing, without cutting it, asks the system
    // whether this user may change it at all; replacing it would only ask
    // the directory.
    mode_t mode = 0666;
    struct stat old {};
    FileDescriptor probe{::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (probe.valid()) {
        if (::fstat(probe.get(), &old) != 0) {
            raiseOpenWriteFailure(errno, target);
        }
        waitOnWrites(probe);
        if (!S_ISREG(old.st_mode)) {
            writeToDevice(probe, line);
            return;
        }
        mode = old.st_mode & 0777U;
    } else if (const int err = errno; err != ENOENT) {
        raiseOpenWriteFailure(err, target);
    }
    const bool replacing = probe.valid();

    removeLeftovers(target);
    std::optional<TemporaryFile> temporary;
    if (const int refused = createTemporary(target, mode, temporary); refused != 0) {
        if (!replacing) {
            raiseOpenWriteFailure(refused, target);
        }
        overwriteInPlace(probe, line);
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
    writeLine(fd, line);
    syncFile(fd);
    putInPlace(*temporary, target, replacing);
    // Closed only now: an unnamed file is linked through its descriptor, and
    // a named one stays locked until it has left its temporary name. After a
    // successful sync a failed close is still reported.
    closeAfterWriting(temporary->file());
    syncDirectory(parentOf(target));
}

ErrorNumber errorNumberForOpenRead(int err) {
    return mapFailure(err, ErrorNumber::FILE_NOT_FOUND);
}

ErrorNumber errorNumberForOpenWrite(int err) {
    return mapFailure(err, ErrorNumber::TOO_MANY_FILES);
}

ErrorNumber errorNumberForReadWrite(int err) {
    return mapFailure(err, ErrorNumber::DEVICE_IO_ERROR);
}

}  // namespace vantorel
