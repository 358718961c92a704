#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// The step of replacing a file that failed.
enum class ReplaceStep {
    // Following the path's links, opening the old file or making the new one.
    OPEN,
    // Writing the new content and syncing it.
    WRITE,
    // Putting the new file in the old one's place.
    PLACE,
    // Closing the file after writing.
    CLOSE,
};

struct ReplaceFailure {
    ReplaceStep step;
    // The errno of the failed call; 0 for a write that took fewer bytes than
    // it was given, as a full disk does.
    int error;
    // ENOENT because the directory is missing, not only the file.
    bool directoryMissing;
    // The path names something that is not a regular file (a directory, a
    // pipe, a device); `error` is then 0.
    bool notAFile = false;
};

// Replaces the file `path` names (the end of its chain of symbolic links,
// which need not exist yet) with `content`. The old file stays exactly as it
// was unless the new content is complete on disk: the content goes to a
// temporary file beside it (unnamed where the file system allows), which
// then takes its place with the old one's owner and permission bits where
// the system lets it. A file with other hard links, which a new file would
// leave on the old content, and a file in a directory that takes no new
// file are written over where they are instead. A path that names anything
// but a regular file (a directory, a pipe, a device, through links too) is
// refused, neither replaced nor written, without waiting for a pipe's
// reader. What replacements that were killed left beside the
// file goes with the next one. Nothing on success.
std::optional<ReplaceFailure> replaceFile(const std::string& path, std::string_view content);

// Whether the directory `path` would be in does not exist.
bool inAMissingDirectory(const std::string& path);

}  // namespace vantorel
