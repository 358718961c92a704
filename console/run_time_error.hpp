#pragma once

#include <cstdint>
#include <string>

namespace vantorel {

// Where an error was raised: a segment and an offset, fixed per failing
// operation so the report names the same place from run to run.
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

constexpr int ILLEGAL_FUNCTION_CALL = 5;
constexpr int OVERFLOW_ERROR = 6;
constexpr int TYPE_MISMATCH = 13;
constexpr int INPUT_PAST_END = 62;

constexpr const char* MODULE_NAME = "ROVOVE4 ";

// A numbered run-time error on its way to the fatal report.
struct RunTimeError {
    int number = 0;
    ErrorLocation location{};
};

[[noreturn]] void raiseError(int number, ErrorLocation location);

// The message of an error number, or "Unprintable error" when it has none.
std::string errorMessage(int number);

// "<message> in module ROVOVE4  at address SSSS:OOOO"
std::string fatalReportLine(const RunTimeError& error);

}  // namespace vantorel
