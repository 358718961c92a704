#pragma once

#include <string>

#include "platform/fd_io.hpp"

namespace vantorel {

// What opening a file to write anew came to.
enum class FreshFileOutcome {
    OPENED,
    // The system refused the open, the look at the file or the cut; `error`
    // says why.
    FAILED,
    // A directory, a pipe, a device or a socket: nothing to write a file into.
    NOT_A_FILE,
    // The very file that was to be kept, under this name or another.
    KEPT_FILE,
};

struct FreshFile {
    FreshFileOutcome outcome = FreshFileOutcome::FAILED;
    // Open for writing from its start once OPENED, else closed.
    FileDescriptor file;
    int error = 0;
};

// Opens the file `path` names to be written from its start, created when
// missing. Nothing is cut, and nothing waits (a pipe without a reader), until
// it is known to be a regular file and not the one `kept` names (the same
// file, by device and inode, whatever its name; `kept` may be empty, or name
// nothing).
FreshFile openFileAnew(const std::string& path, const std::string& kept);

}  // namespace vantorel
