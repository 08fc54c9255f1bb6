/*
 * Checks how a moment typed as text is read and how a moment is written back in local time. One
 * table of texts goes through parseWhen with a fixed present, and each result is turned into UTC
 * text, so the expectations do not depend on the code that writes local time. Both tests set the
 * local zone first, because texts without an offset and the written offsets depend on it.
 */
#include "HistoryTime.h"
#include "LocalZone.h"
#include "RecordingFixture.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <ctime>
#include <ostream>

namespace follow {
namespace {

using namespace follow::testing;

// A moment as UTC text, to compare with a table's expectation.
std::string utcText(RecordTime time)
{
    // Rounds down before the conversion, so a fraction of a second cannot push the text to the
    // next second, before 1970 either.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

struct WhenCase {
    const char* name;
    const char* text;
    std::optional<std::string> utc; // nullopt: refused
    friend void PrintTo(const WhenCase& c, std::ostream* out) { *out << c.name; }
};

class ParseWhen : public ::testing::TestWithParam<WhenCase> {};

// "Now" is 2026-12-24T17:00:00Z, 18:00 in the local zone of these tests.
TEST_P(ParseWhen, ReadsAMomentOrASpanBack)
{
    // Has to be in place before parseWhen runs, since a text with no Z or offset is read in this
    // zone.
    const LocalZone zone(kPrague);
    const WhenCase& c = GetParam();
    const auto when = parseWhen(c.text, at(0));
    // Fatal on a mismatch, so below this line a parsed moment means that c.utc holds a value to
    // compare with.
    ASSERT_EQ(when.has_value(), c.utc.has_value()) << (when ? utcText(*when) : "refused");
    if (when) {
        EXPECT_EQ(utcText(*when), *c.utc);
    }
}

// An offset is subtracted to reach UTC: 18:04:12-0130 becomes 19:34:12Z. Without one, the zone's
// offset on that date applies, +01:00 in December and +02:00 in July, so local midnight of the
// 24th is 23:00Z on the 23rd. Spans count back from 17:00Z: 1h30m gives 15:30Z. The text has to
// match to its last character, and a day must exist in its month and year.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseWhen,
    ::testing::Values(
        WhenCase{"a date is local midnight", "2026-12-24", "2026-12-23T23:00:00Z"},
        WhenCase{"date and time to the minute, local", "2026-12-24T18:04", "2026-12-24T17:04:00Z"},
        WhenCase{"date and time to the second, local", "2026-12-24T18:04:12", "2026-12-24T17:04:12Z"},
        WhenCase{"a space in place of the T", "2026-12-24 18:04:12", "2026-12-24T17:04:12Z"},
        WhenCase{"local summer time", "2026-07-01T12:00", "2026-07-01T10:00:00Z"},
        WhenCase{"UTC by Z", "2026-12-24T18:04:12Z", "2026-12-24T18:04:12Z"},
        WhenCase{"an offset with a colon", "2026-12-24T18:04:12+02:00", "2026-12-24T16:04:12Z"},
        WhenCase{"a negative offset without a colon", "2026-12-24T18:04:12-0130", "2026-12-24T19:34:12Z"},
        WhenCase{"an offset of hours only", "2026-12-24T18:04+01", "2026-12-24T17:04:00Z"},
        WhenCase{"a leap day", "2024-02-29", "2024-02-28T23:00:00Z"},
        WhenCase{"seconds back", "90s", "2026-12-24T16:58:30Z"},
        WhenCase{"minutes back", "15m", "2026-12-24T16:45:00Z"},
        WhenCase{"hours back", "24h", "2026-12-23T17:00:00Z"},
        WhenCase{"days back", "7d", "2026-12-17T17:00:00Z"},
        WhenCase{"a span of two units", "1h30m", "2026-12-24T15:30:00Z"},
        WhenCase{"a span of nothing is refused, as --keep refuses it", "0s", std::nullopt},
        WhenCase{"February 29th of a common year", "2026-02-29", std::nullopt},
        WhenCase{"February 30th", "2024-02-30", std::nullopt},
        WhenCase{"month 13", "2026-13-01", std::nullopt},
        WhenCase{"hour 24", "2026-12-24T24:00", std::nullopt},
        WhenCase{"minute 60", "2026-12-24T18:60", std::nullopt},
        WhenCase{"an hour without minutes", "2026-12-24T18", std::nullopt},
        WhenCase{"a two-digit year", "26-12-24", std::nullopt},
        WhenCase{"a one-digit month", "2026-1-24", std::nullopt},
        WhenCase{"trailing space is an error", "2026-12-24T18:04:12 ", std::nullopt},
        WhenCase{"an offset of one digit", "2026-12-24T18:04:12+1:00", std::nullopt},
        WhenCase{"an offset beyond 23 hours", "2026-12-24T18:04:12+24:00", std::nullopt},
        WhenCase{"text after Z", "2026-12-24T18:04:12Zx", std::nullopt},
        WhenCase{"empty", "", std::nullopt},
        WhenCase{"a fraction of a span", "1.5h", std::nullopt},
        WhenCase{"a negative span", "-5m", std::nullopt},
        WhenCase{"a span without a unit", "5", std::nullopt},
        WhenCase{"weeks are not a unit", "2w", std::nullopt},
        WhenCase{"a unit in capitals", "5M", std::nullopt},
        WhenCase{"a unit alone", "h", std::nullopt},
        WhenCase{"a space before the number", " 5m", std::nullopt},
        WhenCase{"a span of more than a million of a unit", "9999999999999999d", std::nullopt}),
    testsupport::nameOfRow);

// The offset belongs to the moment written, not to the present: +01:00 in December, +02:00 in
// July. Fractions are rounded down, so 12.7 is written as second 12 and -1.5 seconds falls to -2,
// which is 23:59:58 UTC and 00:59:58 local; cutting towards zero would give 59.
TEST(FormatLocalTime, WritesTheOffsetOfThatDay)
{
    const LocalZone zone(kPrague);
    EXPECT_EQ(formatLocalTime(at(12.7)), "2026-12-24T18:00:12+01:00");
    EXPECT_EQ(formatLocalTime(*parseWhen("2026-07-01T10:00:00Z", at(0))), "2026-07-01T12:00:00+02:00");
    // Before 1970, a moment still falls to the second below it.
    EXPECT_EQ(formatLocalTime(RecordTime(std::chrono::milliseconds(-1500))), "1970-01-01T00:59:58+01:00");
}

} // namespace
} // namespace follow
