/*
 * Turns rows of the screen model into UTF-8 text for comparison; the row list and the snapshot are
 * both built from screenRow.
 */
#include "support/screen.hpp"

#include <cstdio>

#include "pc/cp437.hpp"

namespace vantorel::testing {

std::string screenRow(const DisplayState& state, int row) {
    std::string text = rowText(state, row);
    // For a blank row npos + 1 wraps to 0 and everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return cp437ToUtf8(text);
}

std::vector<std::string> screenRows(const DisplayState& state, int first, int last) {
    std::vector<std::string> rows;
    for (int row = first; row <= last; ++row) {
        rows.push_back(screenRow(state, row));
    }
    return rows;
}

std::string screenSnapshot(const DisplayState& state) {
    int lastRow = ROWS;
    // Rows count from 1, so a blank screen ends at 0 and gives an empty snapshot.
    while (lastRow > 0 && screenRow(state, lastRow).empty()) {
        --lastRow;
    }
    std::string snapshot;
    for (int row = 1; row <= lastRow; ++row) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d|", row);
        snapshot += number + screenRow(state, row) + "\n";
    }
    return snapshot;
}

}  // namespace vantorel::testing
