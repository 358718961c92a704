// libFuzzer target for the setup file's item reader, a hand-written file
// being the one input of the program that nobody checks (`make fuzz`).
//
// Besides the sanitizers it checks what must hold for every input: only the
// reader's own errors, raised where the file is read; nothing after a byte 26
// matters; and a setup that was read saves as a line that reads back to the
// same values, as far as seven digits hold them (they need not give back the
// same float: the float nearest 1E+28 prints as 9.999999E+27).

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/setup_file.hpp"
#include "console/run_time_error.hpp"

namespace {

using vantorel::RunTimeError;
using vantorel::StoredSetup;

struct Outcome {
    std::optional<StoredSetup> setup;
    std::optional<vantorel::ErrorNumber> error;
};

bool sameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool operator==(const Outcome& a, const Outcome& b) {
    if (a.setup.has_value() != b.setup.has_value()) {
        return false;
    }
    if (!a.setup) {
        return a.error == b.error;
    }
    return sameBits(a.setup->speedFactor, b.setup->speedFactor) &&
           sameBits(a.setup->flashColor, b.setup->flashColor) &&
           sameBits(a.setup->lightColor, b.setup->lightColor);
}

// Seven significant digits, and the spacing of the smallest values.
bool close(float written, float readBack) {
    return std::fabs(written - readBack) <= 1e-6F * std::fabs(written) + 1e-44F;
}

Outcome read(std::string_view bytes) {
    try {
        return {vantorel::readSetupItems(bytes), std::nullopt};
    } catch (const RunTimeError& error) {
        const bool readersOwn = error.number == vantorel::ErrorNumber::OVERFLOW ||
                                error.number == vantorel::ErrorNumber::TYPE_MISMATCH ||
                                error.number == vantorel::ErrorNumber::INPUT_PAST_END;
        if (!readersOwn || error.location.segment != vantorel::site::READ_SETUP.segment ||
            error.location.offset != vantorel::site::READ_SETUP.offset) {
            std::abort();
        }
        return {std::nullopt, error.number};
    }
}

}  // namespace

// The entry point libFuzzer calls.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Outcome outcome = read(bytes);

    // Byte 26 ends the data: whatever follows it is never looked at.
    if (const std::size_t end = bytes.find('\x1A'); end != std::string_view::npos) {
        if (!(read(bytes.substr(0, end)) == outcome)) {
            std::abort();
        }
    }

    // What was read saves as one line of three number texts, which reads back
    // without an error and as close as seven digits keep a value.
    if (outcome.setup) {
        const std::string line = vantorel::setupLine(*outcome.setup);
        const bool shaped = line.size() >= 7 && line.ends_with("\r\n") &&
                            std::count(line.begin(), line.end(), ',') == 2 &&
                            line.find(' ') == std::string::npos &&
                            line.find(",,") == std::string::npos;
        const Outcome again = read(line);
        if (!shaped || !again.setup ||
            !close(outcome.setup->speedFactor, again.setup->speedFactor) ||
            !close(outcome.setup->flashColor, again.setup->flashColor) ||
            !close(outcome.setup->lightColor, again.setup->lightColor)) {
            std::abort();
        }
    }
    return 0;
}
