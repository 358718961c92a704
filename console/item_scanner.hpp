#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/run_time_error.hpp"

namespace vantorel {

enum class ItemKind { NUMBER, TEXT };

struct ScannedItem {
    float number = 0.0F;               // NUMBER
    std::string text;                  // TEXT
    std::size_t end = 0;               // position just after the item and the blanks after it
    std::optional<ErrorNumber> error;  // OVERFLOW or TYPE_MISMATCH
};

// Scans one item of `line` starting at `start`: the item syntax shared by the
// prompted input and the setup file.
//
// NUMBER reads a decimal number (sign, digits, one point, exponent with E or D,
// blanks inside skipped) or a radix form (&H hexadecimal, &O or & octal), then
// an optional type letter ! # % &.  No digits at all read as 0.
// - A radix value is a 16-bit two's-complement integer (&HFFFF is -1); a value
//   above &HFFFF fails with Overflow.  Radix digits stand together: a blank
//   ends them.
// - The exponent letter may appear without digits before it ("E5" reads 0),
//   and without digits after it ("1E" reads 1).
// - The type letter is the first character after the number that is not a
//   blank, as the number's own characters are.
// - On an error `number` is 0 and `end` is where the scan stopped.
//
// TEXT reads a quoted text up to the closing quote (or the end of the line), or
// else everything up to the first comma with trailing spaces removed.
ScannedItem scanItem(std::string_view line, std::size_t start, ItemKind kind);

// The acceptance rule of prompted input: exactly one item, no error, nothing
// after it.
bool acceptsAsOneItem(std::string_view line, const ScannedItem& item);

}  // namespace vantorel
