#pragma once

#include <string>

namespace vantorel {

// The screen form of a single-precision value: a sign place (blank or '-'), the
// digits rounded to 7 significant digits, a trailing blank.  e.g. 1 -> " 1 ",
// -2 -> "-2 ", 0.5 -> " .5 ", 12345678 -> " 1.234568E+07 ".
// Infinities and NaN never arise from the program's own values; should one be
// passed, it prints as " INF ", "-INF " or " NaN " rather than as digits.
std::string formatForPrint(float value);

// The same text without the trailing blank and, for a value of zero or more,
// without the leading blank: the form the setup file holds.
std::string formatNumberText(float value);

}  // namespace vantorel
