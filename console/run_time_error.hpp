#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vantorel {

// Where an error was raised: a segment and an offset, fixed per failing
// operation so the report names the same place every time.
struct ErrorLocation {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

namespace site {
constexpr ErrorLocation SET_SCREEN_MODE{0x1A2F, 0x0114};
constexpr ErrorLocation SET_COLOR{0x1A2F, 0x0236};
constexpr ErrorLocation LOCATE{0x1A2F, 0x0358};
constexpr ErrorLocation LINE_INPUT{0x1B04, 0x0042};
constexpr ErrorLocation OPEN_SETUP_FOR_READING{0x1C11, 0x0010};
constexpr ErrorLocation READ_SETUP{0x1C11, 0x0086};
constexpr ErrorLocation OPEN_SETUP_FOR_WRITING{0x1C11, 0x0124};
constexpr ErrorLocation WRITE_SETUP{0x1C11, 0x01A8};
constexpr ErrorLocation CLOSE_SETUP{0x1C11, 0x01F2};
constexpr ErrorLocation FLASH_COLOR{0x1D20, 0x0064};
}  // namespace site

// The run-time error numbers this program raises or has a message for; the
// numbers are the ones the report has always shown.
enum class ErrorNumber {
    ILLEGAL_FUNCTION_CALL = 5,
    OVERFLOW = 6,
    OUT_OF_MEMORY = 7,
    TYPE_MISMATCH = 13,
    OUT_OF_STRING_SPACE = 14,
    DEVICE_TIMEOUT = 24,
    DEVICE_FAULT = 25,
    OUT_OF_PAPER = 27,
    BAD_FILE_NAME_OR_NUMBER = 52,
    FILE_NOT_FOUND = 53,
    BAD_FILE_MODE = 54,
    DEVICE_IO_ERROR = 57,
    DISK_FULL = 61,
    INPUT_PAST_END = 62,
    TOO_MANY_FILES = 67,
    DEVICE_UNAVAILABLE = 68,
    PERMISSION_DENIED = 70,
    DISK_NOT_READY = 71,
    DISK_MEDIA_ERROR = 72,
    PATH_FILE_ACCESS_ERROR = 75,
    PATH_NOT_FOUND = 76,
};

constexpr int numberOf(ErrorNumber number) {
    return static_cast<int>(number);
}

constexpr const char* MODULE_NAME = "ROVOVE4 ";

// A numbered run-time error on its way to the fatal report.
struct RunTimeError {
    ErrorNumber number{};
    ErrorLocation location{};
};

[[noreturn]] void raiseError(ErrorNumber number, ErrorLocation location);

// The message of an error number, or "Unprintable error" when it has none.
std::string errorMessage(ErrorNumber number);

// "<message> in module ROVOVE4  at address SSSS:OOOO"
std::string fatalReportLine(const RunTimeError& error);

// A failure of the run-time support itself, not of the program: the code and
// the text its report shows.
struct LowLevelFailure {
    const char* code;
    const char* text;
};

// What anything the program does not know as an ending (a bug) is reported as.
constexpr LowLevelFailure UNEXPECTED_INTERRUPT{"R6015", "- unexpected interrupt"};

// The report as the run-time support writes it: a line end, "run-time error "
// and the code, a line end, the text, a line end. It allocates nothing, so it
// is written even when memory has run out.
void writeLowLevelReport(const LowLevelFailure& failure, std::FILE* out);

// What is being thrown, for the one line of standard error after that report:
// its type and, for a standard exception, its own words. Called inside a
// handler.
std::string describeThrown();

}  // namespace vantorel
