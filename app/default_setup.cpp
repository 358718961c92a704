#include "app/default_setup.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace vantorel {

namespace {

bool isRegularFile(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether this process is the program of the build directory it was built in
// (not an installed copy of it).
bool runningFromBuild() {
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed) {
        return false;
    }
    return std::filesystem::equivalent(program.parent_path(), VANTOREL_BUILD_DIR, failed) &&
           !failed;
}

bool raisedAt(const RunTimeError& error, ErrorLocation location) {
    return error.location.segment == location.segment && error.location.offset == location.offset;
}

// An error in the line itself, not in reading the file: no item where one
// should be, or an item that is not a number the program can hold.
bool isMalformedSetup(const RunTimeError& error) {
    return raisedAt(error, site::READ_SETUP) &&
           (error.number == ErrorNumber::INPUT_PAST_END || error.number == ErrorNumber::OVERFLOW ||
            error.number == ErrorNumber::TYPE_MISMATCH);
}

// A file of that name that this user may not open, or that is no regular file
// at all (a directory, a pipe, a device).
bool isInaccessibleSetup(const RunTimeError& error) {
    return error.number == ErrorNumber::PATH_FILE_ACCESS_ERROR &&
           (raisedAt(error, site::OPEN_SETUP_FOR_READING) ||
            raisedAt(error, site::OPEN_SETUP_FOR_WRITING));
}

}  // namespace

std::optional<std::string> chooseDefaultSetup(const DefaultSetupPlaces& places) {
    const std::string& first = places.runningFromBuild ? places.sourceTree : places.installed;
    const std::string& second = places.runningFromBuild ? places.installed : places.sourceTree;
    for (const std::string* path : {&first, &second}) {
        if (isRegularFile(*path)) {
            return *path;
        }
    }
    return std::nullopt;
}

std::optional<std::string> findDefaultSetup() {
    return chooseDefaultSetup({VANTOREL_DEFAULT_SETUP, VANTOREL_SOURCE_SETUP, runningFromBuild()});
}

std::string defaultSetupHint(const std::optional<std::string>& defaultSetup) {
    if (defaultSetup) {
        return "A default setup file can be copied from " + *defaultSetup;
    }
    return "No default setup file was found; DIREVO.DAT is one line such as 1,15,5";
}

std::vector<std::string> setupFileHints(const RunTimeError& error,
                                        const std::optional<std::string>& defaultSetup) {
    if (error.number == ErrorNumber::FILE_NOT_FOUND) {
        return {defaultSetupHint(defaultSetup)};
    }
    if (isInaccessibleSetup(error)) {
        const bool reading = raisedAt(error, site::OPEN_SETUP_FOR_READING);
        std::vector<std::string> hints{
            std::string("DIREVO.DAT must be a regular file that this user may ") +
            (reading ? "read" : "write") + " (not a directory, a pipe or a device)"};
        if (reading && defaultSetup) {
            hints.push_back(defaultSetupHint(defaultSetup));
        }
        return hints;
    }
    if (!isMalformedSetup(error)) {
        return {};
    }
    std::vector<std::string> hints{
        "DIREVO.DAT must hold one line: the speed factor, the flash colour and the light "
        "colour, e.g. 1,15,5"};
    if (defaultSetup) {
        hints.push_back(defaultSetupHint(defaultSetup));
    }
    return hints;
}

}  // namespace vantorel
