/*
 * Compares two loads step by step and returns words for the first difference it meets, so a test
 * can expect an empty string and have the reason printed when it isn't. The header comes first,
 * then the failure, the number of rows and the rows themselves. Later differences go unreported,
 * and neither load is changed.
 */
#pragma once

#include "LoadResult.h"

#include <string>

namespace roster::testing {

// How two loads of one file differ in what a person could see or the dump could print: the
// header fields reached, each row's texts and numbers, the failure's kind and cause. Empty
// when they don't.
inline std::string differenceBetween(const LoadResult& a, const LoadResult& b)
{
    // The optionals themselves are compared, so a field not reached differs from one reached but
    // empty; "(none)" is only for the message.
    for (std::size_t i = 0; i < kHeaderFields; ++i)
        if (a.header()[i] != b.header()[i])
            return "header field " + std::to_string(i + 1) + ": \"" + a.header()[i].value_or("(none)") +
                   "\" against \"" + b.header()[i].value_or("(none)") + "\"";
    // A load that didn't fail has no kind and is printed as -1.
    if (a.failureKind() != b.failureKind())
        return "failure kind " + std::to_string(a.failureKind() ? static_cast<int>(*a.failureKind()) : -1) +
               " against " + std::to_string(b.failureKind() ? static_cast<int>(*b.failureKind()) : -1) + " (" +
               a.failureCause() + " | " + b.failureCause() + ")";
    if (a.failureCause() != b.failureCause())
        return "failure cause \"" + a.failureCause() + "\" against \"" + b.failureCause() + "\"";
    // Must come before the loop, which uses the row numbers of the first load to read the second.
    if (a.rowCount() != b.rowCount())
        return std::to_string(a.rowCount()) + " rows against " + std::to_string(b.rowCount());
    for (std::size_t row = 0; row < a.rowCount(); ++row) {
        const std::string where = "row " + std::to_string(row + 1) + ": ";
        if (a.caption(row) != b.caption(row))
            return where + "name \"" + std::string(a.caption(row)) + "\" against \"" + std::string(b.caption(row)) +
                   "\"";
        for (std::size_t i = 0; i < LoadResult::kSubItems; ++i)
            if (a.subItem(row, i) != b.subItem(row, i))
                return where + "sub-item " + std::to_string(i + 1) + " \"" + std::string(a.subItem(row, i)) +
                       "\" against \"" + std::string(b.subItem(row, i)) + "\"";
        if (a.classNumber(row) != b.classNumber(row) || a.raceNumber(row) != b.raceNumber(row))
            return where + "class or race differs";
        if (a.classPicture(row) != b.classPicture(row) || a.racePicture(row) != b.racePicture(row))
            return where + "pictures differ";
    }
    return {};
}

} // namespace roster::testing
