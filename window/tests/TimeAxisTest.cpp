#include "TimeAxis.h"

#include "RowName.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Local times, so that the labels read as the test wrote them; December has no change of the clock.
qint64 local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toMSecsSinceEpoch();
}

struct AxisCase {
    const char* name;
    qint64 from;
    qint64 to;
    QStringList expected;
    friend void PrintTo(const AxisCase& c, std::ostream* out) { *out << c.name; }
};

class TimeAxisLabels : public ::testing::TestWithParam<AxisCase> {};

TEST_P(TimeAxisLabels, FitTheRange)
{
    const AxisCase& c = GetParam();
    // Seven pixels a character over 600 pixels: labels of 8 characters fit 8 times.
    const auto width = [](const QString& text) { return 7.0 * text.size(); };
    QStringList texts;
    qint64 previous = c.from - 1;
    for (const TimeTick& tick : timeTicks(c.from, c.to, 600, width)) {
        EXPECT_GT(tick.time, previous) << "ticks go forward";
        EXPECT_LE(tick.time, c.to);
        previous = tick.time;
        texts.push_back(tick.text);
    }
    EXPECT_EQ(texts, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TimeAxisLabels,
    ::testing::Values(
        AxisCase{"a minute: seconds",
                 local(2026, 12, 24, 20, 0, 0),
                 local(2026, 12, 24, 20, 1, 0),
                 {"20:00:00", "20:00:10", "20:00:20", "20:00:30", "20:00:40", "20:00:50", "20:01:00"}},
        AxisCase{"an hour: minutes",
                 local(2026, 12, 24, 20, 0, 0),
                 local(2026, 12, 24, 21, 0, 0),
                 {"20:00", "20:10", "20:20", "20:30", "20:40", "20:50", "21:00"}},
        AxisCase{"an hour starting off the round time",
                 local(2026, 12, 24, 20, 3, 17),
                 local(2026, 12, 24, 21, 3, 17),
                 {"20:10", "20:20", "20:30", "20:40", "20:50", "21:00"}},
        AxisCase{"a minute over midnight: dates with the times",
                 local(2026, 12, 24, 23, 59, 30),
                 local(2026, 12, 25, 0, 0, 30),
                 {"24. 12. 23:59:30", "24. 12. 23:59:45", "25. 12. 00:00:00", "25. 12. 00:00:15",
                  "25. 12. 00:00:30"}},
        AxisCase{"24 hours: dates with the hours",
                 local(2026, 12, 24, 12),
                 local(2026, 12, 25, 12),
                 {"24. 12. 12:00", "24. 12. 18:00", "25. 12. 00:00", "25. 12. 06:00", "25. 12. 12:00"}},
        AxisCase{"7 days: every other day",
                 local(2026, 12, 18),
                 local(2026, 12, 25),
                 {"18. 12. 2026", "20. 12. 2026", "22. 12. 2026", "24. 12. 2026"}},
        AxisCase{"30 days: the Mondays",
                 local(2026, 11, 25),
                 local(2026, 12, 25),
                 {"30. 11. 2026", "7. 12. 2026", "14. 12. 2026", "21. 12. 2026"}},
        AxisCase{"a year: the quarters",
                 local(2026, 1, 1),
                 local(2027, 1, 1),
                 {"1. 1. 2026", "1. 4. 2026", "1. 7. 2026", "1. 10. 2026", "1. 1. 2027"}},
        AxisCase{"ten years: every other year",
                 local(2020, 6, 1),
                 local(2030, 6, 1),
                 {"1. 1. 2022", "1. 1. 2024", "1. 1. 2026", "1. 1. 2028", "1. 1. 2030"}},
        AxisCase{"a century: every twenty years",
                 local(1990, 1, 1),
                 local(2090, 1, 1),
                 {"1. 1. 2000", "1. 1. 2020", "1. 1. 2040", "1. 1. 2060", "1. 1. 2080"}},
        AxisCase{"no span: no labels", local(2026, 12, 24), local(2026, 12, 24), {}}),
    testsupport::nameOfRow);

} // namespace
