#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/run_time_error.hpp"

namespace vantorel {

// The places a default DIREVO.DAT can lie: where this build installs it, and
// the source tree a program run from its build directory came from.
struct DefaultSetupPlaces {
    std::string installed;
    std::string sourceTree;
    bool runningFromBuild = false;
};

// The default setup file a user can copy, the one of the source tree for a
// program run from its build, else the installed one; a place that holds no
// file is never named.
std::optional<std::string> chooseDefaultSetup(const DefaultSetupPlaces& places);

// The same for this program, from where it was built and is running.
std::optional<std::string> findDefaultSetup();

// The line that tells someone without DIREVO.DAT where to get one.
std::string defaultSetupHint(const std::optional<std::string>& defaultSetup);

// What standard error adds to the report of an error with DIREVO.DAT itself:
// for a missing file where a default is, for one whose line cannot be read
// also what the line must hold, for one that may not be opened (or is no
// regular file) what it must be, and where a default is when it was to be
// read. None for any other error.
std::vector<std::string> setupFileHints(const RunTimeError& error,
                                        const std::optional<std::string>& defaultSetup);

}  // namespace vantorel
