#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vantorel::testing {

// `text` as a test name: letters and digits kept, control characters, signs,
// points and the like spelled out ("y\r" is y_CR, "-1.5" minus_1_point_5),
// any other sequence of characters one underscore.
std::string caseName(std::string_view text);

// Typed keys for a description: a blank typed counts, so it is spelled Space.
std::string spellBlanks(std::string_view typed);

// A number as a case's description shows it: 0.5, 15, 1e+39.
std::string numberText(double value);

// A case with a name of its own is described by it.
template <class Case>
requires requires(const Case& c) {
    std::string_view(c.name);
}
std::string describe(const Case& c) {
    return std::string(c.name);
}

// The names of a table's cases in the test output, the same every time:
// what describe() says of each case (the test file's own describe for its
// case type, found beside that type), made a test name.
struct CaseNames {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return caseName(describe(info.param));
    }
};

}  // namespace vantorel::testing
