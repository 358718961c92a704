#include "app/setup_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "console/item_scanner.hpp"
#include "console/number_format.hpp"
#include "console/run_time_error.hpp"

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

void writeAll(int fd, std::string_view bytes) {
    for (;;) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            raiseError(errorNumberForReadWrite(errno), site::WRITE_SETUP);
        }
        // A disk that takes fewer bytes than it was given is full.
        if (static_cast<std::size_t>(written) < bytes.size()) {
            raiseError(ErrorNumber::DISK_FULL, site::WRITE_SETUP);
        }
        return;
    }
}

void closeAfterWriting(FileDescriptor& file) {
    if (const int err = file.close(); err != 0) {
        raiseError(errorNumberForReadWrite(err), site::CLOSE_SETUP);
    }
}

// A device or pipe that DIREVO.DAT names takes the line directly: it cannot
// be replaced, and is not cut to length.
void writeToDevice(FileDescriptor& device, std::string_view line) {
    const int flags = ::fcntl(device.get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(device.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    writeAll(device.get(), line);
    closeAfterWriting(device);
}

// A name no other file in the directory has, made unique by the exclusive
// creation that follows.
std::string temporaryName(const std::string& target, unsigned attempt) {
    static constexpr std::string_view LETTERS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::uint64_t counter = 0;
    ++counter;
    std::uint64_t seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 32U) ^ (counter * 0x9E3779B97F4A7C15ULL) ^
        attempt;
    std::string name = parentOf(target) + "/." + baseNameOf(target) + ".";
    constexpr int SUFFIX_LENGTH = 6;
    for (int i = 0; i < SUFFIX_LENGTH; ++i) {
        seed ^= seed >> 33U;
        seed *= 0xFF51AFD7ED558CCDULL;
        seed ^= seed >> 29U;
        name.push_back(LETTERS[seed % LETTERS.size()]);
    }
    return name;
}

// The new content on its way: removed again unless it was put in place.
class TemporaryFile {
public:
    TemporaryFile(std::string path, FileDescriptor file)
        : path_(std::move(path)), file_(std::move(file)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&&) = delete;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile() {
        file_.close();
        if (!committed_) {
            ::unlink(path_.c_str());
        }
    }

    const std::string& path() const { return path_; }
    FileDescriptor& file() { return file_; }
    void commit() { committed_ = true; }

private:
    std::string path_;
    FileDescriptor file_;
    bool committed_ = false;
};

// Creates the temporary file beside the target. `mode` bounds its permission
// bits from the start, so it is never more open than the file it replaces.
TemporaryFile createTemporary(const std::string& target, mode_t mode) {
    constexpr unsigned ATTEMPTS = 100;
    std::string path;
    int err = EEXIST;
    for (unsigned attempt = 0; attempt < ATTEMPTS && err == EEXIST; ++attempt) {
        path = temporaryName(target, attempt);
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) {
            return {std::move(path), FileDescriptor{fd}};
        }
        err = errno;
    }
    raiseOpenWriteFailure(err, path);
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
    bool replacing = false;
    struct stat old {};
    {
        FileDescriptor probe{::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
        if (probe.valid()) {
            if (::fstat(probe.get(), &old) != 0) {
                raiseOpenWriteFailure(errno, target);
            }
            if (!S_ISREG(old.st_mode)) {
                writeToDevice(probe, line);
                return;
            }
            replacing = true;
            mode = old.st_mode & 0777U;
        } else if (const int err = errno; err != ENOENT) {
            raiseOpenWriteFailure(err, target);
        }
    }

    TemporaryFile temporary = createTemporary(target, mode);
    const int fd = temporary.file().get();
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
    writeAll(fd, line);
    if (::fsync(fd) != 0 && errno != EINVAL) {
        raiseError(errorNumberForReadWrite(errno), site::WRITE_SETUP);
    }
    closeAfterWriting(temporary.file());
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
        const int err = errno;
        raiseError(numberForMissing(errorNumberForReadWrite(err), err, target), site::CLOSE_SETUP);
    }
    temporary.commit();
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
