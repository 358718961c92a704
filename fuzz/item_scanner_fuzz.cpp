// Arbitrary bytes as a typed line: the scanner must stay inside the line, and
// whatever number it reads must print and read back as one accepted item.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "console/item_scanner.hpp"
#include "console/number_format.hpp"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkItem(std::string_view line, std::size_t start, const vantorel::ScannedItem& item) {
    require(item.end <= line.size());
    require(item.end >= start || start > line.size());
    require(!item.error || *item.error == vantorel::ErrorNumber::OVERFLOW ||
            *item.error == vantorel::ErrorNumber::TYPE_MISMATCH);
    if (acceptsAsOneItem(line, item)) {
        require(!item.error && item.end == line.size());
    }
}

}  // namespace

// The entry point's name is fixed by libFuzzer.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::size_t start = size == 0 ? 0 : data[0] % (size + 1);

    for (const std::size_t from : {std::size_t{0}, start}) {
        const vantorel::ScannedItem number = scanItem(line, from, vantorel::ItemKind::NUMBER);
        checkItem(line, from, number);
        const std::string printed = vantorel::formatForPrint(number.number);
        require(printed.size() >= 3 && printed.back() == ' ');

        // The setup file's text of any number read is itself one valid item.
        const std::string stored = vantorel::formatNumberText(number.number);
        const vantorel::ScannedItem reread = scanItem(stored, 0, vantorel::ItemKind::NUMBER);
        require(acceptsAsOneItem(stored, reread));
        // Seven digits hold the value to within half a unit of the 7th digit.
        const double difference = std::fabs(static_cast<double>(reread.number) - number.number);
        require(difference <=
                1E-6 * std::fabs(number.number) + std::numeric_limits<float>::denorm_min());

        const vantorel::ScannedItem text = scanItem(line, from, vantorel::ItemKind::TEXT);
        checkItem(line, from, text);
        require(!text.error && text.text.size() <= line.size());
    }
    return 0;
}
