#include "app/setup_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string_view>

#include "console/item_scanner.hpp"
#include "console/number_format.hpp"
#include "console/run_time_error.hpp"
#include "platform/fd_io.hpp"
#include "platform/replace_file.hpp"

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

std::string setupPath(const std::string& directory) {
    if (directory.empty()) {
        return SETUP_FILE_NAME;
    }
    if (directory.back() == '/') {
        return directory + SETUP_FILE_NAME;
    }
    return directory + "/" + SETUP_FILE_NAME;
}

// A missing file and a missing directory both come back as ENOENT; only the
// directory's absence is "Path not found".
ErrorNumber numberForMissing(ErrorNumber number, int err, const std::string& path) {
    if (err == ENOENT && inAMissingDirectory(path)) {
        return ErrorNumber::PATH_NOT_FOUND;
    }
    return number;
}

// The replacing's failure as the error of the file operation it stands for.
[[noreturn]] void raiseSaveFailure(const ReplaceFailure& failure) {
    const int err = failure.error;
    const auto missingOr = [&](ErrorNumber number) {
        return failure.directoryMissing ? ErrorNumber::PATH_NOT_FOUND : number;
    };
    if (failure.notAFile) {
        raiseError(ErrorNumber::PATH_FILE_ACCESS_ERROR, site::OPEN_SETUP_FOR_WRITING);
    }
    switch (failure.step) {
        case ReplaceStep::OPEN:
            raiseError(missingOr(errorNumberForOpenWrite(err)), site::OPEN_SETUP_FOR_WRITING);
        case ReplaceStep::WRITE:
            raiseError(err == 0 ? ErrorNumber::DISK_FULL : errorNumberForReadWrite(err),
                       site::WRITE_SETUP);
        case ReplaceStep::PLACE:
            raiseError(missingOr(errorNumberForReadWrite(err)), site::CLOSE_SETUP);
        case ReplaceStep::CLOSE:
            raiseError(errorNumberForReadWrite(err), site::CLOSE_SETUP);
    }
    raiseError(errorNumberForReadWrite(err), site::CLOSE_SETUP);
}

// Opens the setup file for reading. It must be a regular file: a pipe would
// hold the open (or the first read) until a writer comes, and a device such
// as /dev/zero would be read for ever. So the open does not wait, and what it
// opened is looked at before anything is read.
FileDescriptor openSetupForReading(const std::string& directory) {
    const std::string path = setupPath(directory);
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (!file.valid()) {
        const int err = errno;
        raiseError(numberForMissing(errorNumberForOpenRead(err), err, path),
                   site::OPEN_SETUP_FOR_READING);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        raiseError(errorNumberForOpenRead(errno), site::OPEN_SETUP_FOR_READING);
    }
    if (!S_ISREG(status.st_mode)) {
        raiseError(ErrorNumber::PATH_FILE_ACCESS_ERROR, site::OPEN_SETUP_FOR_READING);
    }
    stopNonBlocking(file.get());
    return file;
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
    FileDescriptor file = openSetupForReading(directory);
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
    if (const std::optional<ReplaceFailure> failure =
            replaceFile(setupPath(directory), setupLine(setup))) {
        raiseSaveFailure(*failure);
    }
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
