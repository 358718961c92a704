#pragma once

#include <string>
#include <vector>

#include "pc/screen_model.hpp"

namespace vantorel::testing {

// Row `row` of the grid as UTF-8 text with its trailing blanks removed.
std::string screenRow(const DisplayState& state, int row);

// All 25 rows, trailing blanks removed, trailing empty rows dropped, one
// "NN|text" line each: readable in a failed assertion and in review.
std::string screenSnapshot(const DisplayState& state);

// The rows from `first` to `last` as plain text lines.
std::vector<std::string> screenRows(const DisplayState& state, int first, int last);

}  // namespace vantorel::testing
