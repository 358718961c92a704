/*
 * Turns errors into the text the user sees. A numbered error travels as a thrown RunTimeError, and
 * its report line joins the message from a fixed table with the module and the address the error
 * carries. For anything else that is thrown there is a low-level report, and a description of the
 * exception that has to be made while it is still being handled. Nothing here keeps state between
 * calls.
 */
#include "console/run_time_error.hpp"

#include <cxxabi.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>
#include <utility>

namespace vantorel {

namespace {

// The messages this program can meet; every other number has no text here.
constexpr std::array<std::pair<ErrorNumber, const char*>, 21> MESSAGES = {{
    {ErrorNumber::ILLEGAL_FUNCTION_CALL, "Illegal function call"},
    {ErrorNumber::OVERFLOW, "Overflow"},
    {ErrorNumber::OUT_OF_MEMORY, "Out of memory"},
    {ErrorNumber::TYPE_MISMATCH, "Type mismatch"},
    {ErrorNumber::OUT_OF_STRING_SPACE, "Out of string space"},
    {ErrorNumber::DEVICE_TIMEOUT, "Device timeout"},
    {ErrorNumber::DEVICE_FAULT, "Device fault"},
    {ErrorNumber::OUT_OF_PAPER, "Out of paper"},
    {ErrorNumber::BAD_FILE_NAME_OR_NUMBER, "Bad file name or number"},
    {ErrorNumber::FILE_NOT_FOUND, "File not found"},
    {ErrorNumber::BAD_FILE_MODE, "Bad file mode"},
    {ErrorNumber::DEVICE_IO_ERROR, "Device I/O error"},
    {ErrorNumber::DISK_FULL, "Disk full"},
    {ErrorNumber::INPUT_PAST_END, "Input past end of file"},
    {ErrorNumber::TOO_MANY_FILES, "Too many files"},
    {ErrorNumber::DEVICE_UNAVAILABLE, "Device unavailable"},
    {ErrorNumber::PERMISSION_DENIED, "Permission denied"},
    {ErrorNumber::DISK_NOT_READY, "Disk not ready"},
    {ErrorNumber::DISK_MEDIA_ERROR, "Disk-media error"},
    {ErrorNumber::PATH_FILE_ACCESS_ERROR, "Path/File access error"},
    {ErrorNumber::PATH_NOT_FOUND, "Path not found"},
}};

}  // namespace

// RunTimeError does not derive from std::exception, so a handler for std::exception does not catch
// it.
void raiseError(ErrorNumber number, ErrorLocation location) {
    throw RunTimeError{number, location};
}

std::string errorMessage(ErrorNumber number) {
    for (const auto& [code, text] : MESSAGES) {
        if (code == number) {
            return text;
        }
    }
    return "Unprintable error";
}

std::string fatalReportLine(const RunTimeError& error) {
    // Both halves are 16 bits wide, so the text is always nine characters, as "1A2F:0236", and
    // fits with its end.
    std::array<char, 16> address{};
    std::snprintf(address.data(), address.size(), "%04X:%04X", error.location.segment,
                  error.location.offset);
    return errorMessage(error.number) + " in module " + MODULE_NAME + " at address " +
           address.data();
}

void writeLowLevelReport(const LowLevelFailure& failure, std::FILE* out) {
    std::fprintf(out, "\nrun-time error %s\n%s\n", failure.code, failure.text);
}

namespace {

// The type as the source names it ("std::length_error"), where the
// compiler's run-time can say.
std::string readableName(const std::type_info* type) {
    if (type == nullptr) {
        return "an unknown type";
    }
    int status = 0;
    // Given no buffer, the demangler allocates the name with malloc, so it must be released with
    // free and not delete.
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    // A name that cannot be demangled is still reported, in its mangled form.
    return status == 0 && name ? std::string(name.get()) : std::string(type->name());
}

}  // namespace

std::string describeThrown() {
    std::string description = "unexpected " + readableName(abi::__cxa_current_exception_type());
    try {
        // Throwing again is the way to reach the object itself, and both handlers below end it
        // here, so the function returns normally. With no exception being handled, this statement
        // would end the process through std::terminate.
        throw;
    } catch (const std::exception& thrown) {
        description.append(": ").append(thrown.what());
    } catch (...) {
    }
    return description;
}

}  // namespace vantorel
