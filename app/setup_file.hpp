#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/run_time_error.hpp"

namespace vantorel {

// The setup file keeps three of the settings between runs, as one line of
// number text: "<speed>,<flash>,<light>" and a carriage return, line feed.
constexpr const char* SETUP_FILE_NAME = "DIREVO.DAT";

// An item longer than this (only a hand-written file has one) is read up to
// its normal end, but only its first characters, as many as a typed line can
// hold, are converted; the rest counts as characters after the number.
constexpr std::size_t SETUP_ITEM_TEXT_LIMIT = 255;

struct StoredSetup {
    float speedFactor = 0;
    float flashColor = 0;
    float lightColor = 0;
};

// The three items of the file's bytes, read as leniently as a hand-written
// file needs. Fails with raiseError like the file would: INPUT_PAST_END when
// the data end before an item has begun, TYPE_MISMATCH and OVERFLOW from an
// item's number.
StoredSetup readSetupItems(std::string_view bytes);

// The line of the file format, byte for byte.
std::string setupLine(const StoredSetup& setup);

// The file operations on DIREVO.DAT in `directory`. Every failure is raised
// as the run-time error the failure table gives. DIREVO.DAT must be a regular
// file (or, for a save, not be there): a directory, a pipe or a device, also
// at the end of a link, is "Path/File access error" at the open, never waited
// on, read or written.
StoredSetup loadSetupFile(const std::string& directory = ".");
// The old file stays exactly as it was unless the new line is complete on
// disk: the line goes to a temporary file beside it (unnamed where the file
// system allows), which then replaces it. Where the directory takes no new
// file but the old file may be written, the line is written over it instead.
void saveSetupFile(const StoredSetup& setup, const std::string& directory = ".");

// The error number for the errno of a failed host call, per operation.
ErrorNumber errorNumberForOpenRead(int err);
ErrorNumber errorNumberForOpenWrite(int err);
ErrorNumber errorNumberForReadWrite(int err);

}  // namespace vantorel
