#include "platform/fresh_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace vantorel {

namespace {

bool isSameFile(const struct stat& one, const std::string& other) {
    struct stat status {};
    return !other.empty() && ::stat(other.c_str(), &status) == 0 && status.st_dev == one.st_dev &&
           status.st_ino == one.st_ino;
}

FreshFile refused(FreshFileOutcome outcome, int error = 0) {
    FreshFile result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

}  // namespace

FreshFile openFileAnew(const std::string& path, const std::string& kept) {
    FileDescriptor file{
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666)};
    if (!file.valid()) {
        // What a pipe without a reader, a socket or a device without its unit
        // answers to an open that does not wait; a directory is never opened
        // for writing.
        const int err = errno;
        return refused(
            err == ENXIO || err == EISDIR ? FreshFileOutcome::NOT_A_FILE : FreshFileOutcome::FAILED,
            err);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return refused(FreshFileOutcome::FAILED, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return refused(FreshFileOutcome::NOT_A_FILE);
    }
    if (isSameFile(status, kept)) {
        return refused(FreshFileOutcome::KEPT_FILE);
    }
    if (::ftruncate(file.get(), 0) != 0) {
        return refused(FreshFileOutcome::FAILED, errno);
    }
    stopNonBlocking(file.get());
    FreshFile opened;
    opened.outcome = FreshFileOutcome::OPENED;
    opened.file = std::move(file);
    return opened;
}

}  // namespace vantorel
