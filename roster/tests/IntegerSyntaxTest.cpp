/*
 * Pins which texts parseRosterInteger reads as a 32-bit integer and which it turns down, with one
 * table row for each text. A single parameterised test runs over the table and compares the
 * returned optional with the row's value, so a rejected text is simply an expected std::nullopt.
 * The rows share no state, so they can be added or reordered as long as their test names stay
 * distinct.
 */
#include "IntegerSyntax.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace roster {
namespace {

struct IntegerCase {
    const char* name;
    std::string text;
    std::optional<std::int32_t> value;
    // GoogleTest finds this friend by argument-dependent lookup and prints the row's name in place
    // of a dump of its bytes.
    friend void PrintTo(const IntegerCase& c, std::ostream* out) { *out << c.name; }
};

class IntegerSyntax : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerSyntax, ReadsOrRejects)
{
    EXPECT_EQ(parseRosterInteger(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Decimal text must fit the signed range, while hex text is taken as a 32-bit pattern: $FFFFFFFF
// is -1, and negated it is 1. Negating $80000000 wraps back to INT32_MIN. Leading zeros don't
// count towards the eight hex digits, so $000000000000FFFFFFFF is read but $100000000 isn't.
// Spaces may stand before the sign or prefix, but not after the sign or the last digit.
const IntegerCase kIntegerCases[] = {
    {"plain", "7", 7},
    {"leading spaces", "   7", 7},
    {"leading zeros", "007", 7},
    {"many leading zeros", "000000000000000000000011", 11},
    {"zero", "0", 0},
    {"minus one", "-1", -1},
    {"plus sign", "+5", 5},
    {"minus zero", "-0", 0},
    {"spaces before sign", "  -3", -3},
    {"nine digits", "999999999", 999999999},
    {"nine digits with leading zeros", "000000042", 42},
    {"ten digits", "1000000000", 1000000000},
    {"nine digits then a letter", "123456789a", std::nullopt},
    {"digits then a slash", "12/", std::nullopt},
    {"digits then a colon", "12:", std::nullopt},
    {"largest", "2147483647", 2147483647},
    {"smallest", "-2147483648", INT32_MIN},
    {"one past largest", "2147483648", std::nullopt},
    {"one past smallest", "-2147483649", std::nullopt},
    {"far too large", "99999999999999999999", std::nullopt},
    {"hex prefix $", "$0A", 10},
    {"hex prefix 0x", "0x0a", 10},
    {"hex prefix 0X", "0X1F", 31},
    {"hex prefix x", "xff", 255},
    {"hex prefix X", "XFF", 255},
    {"hex mixed case", "$aB", 171},
    {"hex zero", "$0", 0},
    {"hex all bits is minus one", "$FFFFFFFF", -1},
    {"hex high bit", "$80000000", INT32_MIN},
    {"hex leading zeros beyond eight digits", "$000000000000FFFFFFFF", -1},
    {"hex nine digits", "$100000000", std::nullopt},
    {"hex negated", "-$A", -10},
    {"plus sign before a hex prefix", "+0x1F", 31},
    {"spaces before a hex prefix", "  $A", 10},
    {"hex negated all bits", "-$FFFFFFFF", 1},
    {"hex negated lowest stays the lowest", "-$80000000", INT32_MIN},
    {"hex prefix alone", "$", std::nullopt},
    {"0x alone", "0x", std::nullopt},
    {"x alone", "x", std::nullopt},
    {"sign then prefix alone", "-$", std::nullopt},
    {"prefix then sign", "$-1", std::nullopt},
    {"hex bad digit", "$G", std::nullopt},
    {"double zero then x", "00x5", std::nullopt},
    {"empty", "", std::nullopt},
    {"spaces only", "   ", std::nullopt},
    {"sign alone", "-", std::nullopt},
    {"two signs", "--5", std::nullopt},
    {"space after sign", "- 5", std::nullopt},
    {"trailing space is an error", "7 ", std::nullopt},
    {"trailing tab", "7\t", std::nullopt},
    {"trailing line break", "7\n", std::nullopt},
    {"leading tab is an error", "\t7", std::nullopt},
    {"leading line break is an error", "\n7", std::nullopt},
    {"decimal point", "7.0", std::nullopt},
    {"exponent", "1e3", std::nullopt},
    {"comma", "1,5", std::nullopt},
    {"letters", "abc", std::nullopt},
    {"non-ASCII digit", "\xd9\xa3", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, IntegerSyntax, ::testing::ValuesIn(kIntegerCases),
                         testsupport::nameOfRow);

} // namespace
} // namespace roster
