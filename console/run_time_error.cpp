#include "console/run_time_error.hpp"

#include <array>
#include <cstdio>
#include <utility>

namespace vantorel {

namespace {

// The messages this program can meet; every other number has no text here.
constexpr std::array<std::pair<int, const char*>, 21> MESSAGES = {{
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
}};

}  // namespace

void raiseError(int number, ErrorLocation location) {
    throw RunTimeError{number, location};
}

std::string errorMessage(int number) {
    for (const auto& [code, text] : MESSAGES) {
        if (code == number) {
            return text;
        }
    }
    return "Unprintable error";
}

std::string fatalReportLine(const RunTimeError& error) {
    std::array<char, 16> address{};
    std::snprintf(address.data(), address.size(), "%04X:%04X", error.location.segment,
                  error.location.offset);
    return errorMessage(error.number) + " in module " + MODULE_NAME + " at address " +
           address.data();
}

}  // namespace vantorel
