/*
 * Picks the ticks of a time axis and writes their labels. timeTicks tries the steps of kSteps in
 * order, measures a sample label for each and takes the first whose estimated count fits the
 * width. ticksOf then walks local dates and clock times for the ticks inside the range, which are
 * written in the pattern that was measured.
 */
#include "TimeAxis.h"

#include <QDateTime>

#include <array>

namespace {

constexpr qint64 kDay = 86400;
constexpr qreal kLabelGap = 16;

enum class Unit { Second, Day, Month };
struct Step {
    Unit unit;
    int size;
};
// Keep these ascending in length: timeTicks takes the first that fits and falls back on the last.
// Sizes in seconds divide 86400, so the round times meet at midnight.
constexpr std::array kSteps = {
    Step{Unit::Second, 1},    Step{Unit::Second, 2},     Step{Unit::Second, 5},     Step{Unit::Second, 10},
    Step{Unit::Second, 15},   Step{Unit::Second, 30},    Step{Unit::Second, 60},    Step{Unit::Second, 120},
    Step{Unit::Second, 300},  Step{Unit::Second, 600},   Step{Unit::Second, 900},   Step{Unit::Second, 1800},
    Step{Unit::Second, 3600}, Step{Unit::Second, 7200},  Step{Unit::Second, 10800}, Step{Unit::Second, 21600},
    Step{Unit::Second, 43200}, Step{Unit::Day, 1},       Step{Unit::Day, 2},        Step{Unit::Day, 7},
    Step{Unit::Day, 14},      Step{Unit::Month, 1},      Step{Unit::Month, 2},      Step{Unit::Month, 3},
    Step{Unit::Month, 6},     Step{Unit::Month, 12},     Step{Unit::Month, 24},     Step{Unit::Month, 60},
    Step{Unit::Month, 120},   Step{Unit::Month, 240},    Step{Unit::Month, 600},
};

// A month counts as 30 days, close enough to choose a step; ticksOf places the ticks by the
// calendar.
qint64 roughSeconds(const Step& step)
{
    switch (step.unit) {
    case Unit::Second:
        return step.size;
    case Unit::Day:
        return step.size * kDay;
    case Unit::Month:
        return step.size * 30 * kDay;
    }
    return step.size;
}

QString format(const Step& step, bool withDate)
{
    if (step.unit != Unit::Second)
        return QStringLiteral("d. M. yyyy");
    QString time = step.size < 60 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    return withDate ? QStringLiteral("d. M. ") + time : time;
}

qint64 atMidnight(QDate date)
{
    return QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch();
}

std::vector<qint64> ticksOf(const Step& step, qint64 from, qint64 to)
{
    std::vector<qint64> ticks;
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(from).toLocalTime();
    const QDate last = QDateTime::fromMSecsSinceEpoch(to).toLocalTime().date();
    switch (step.unit) {
    // k is rounded up to the first multiple not before the start: from 10:07:30 with a 900 s step,
    // (36450 + 899) / 900 = 41, so 10:15. Later days begin again at 0.
    case Unit::Second: {
        // Wall-clock times of each day, so that a change of the clock's offset keeps them round.
        qint64 k = (first.time().msecsSinceStartOfDay() / 1000 + step.size - 1) / step.size;
        for (QDate day = first.date(); day <= last; day = day.addDays(1), k = 0) {
            for (; k * step.size < kDay; ++k) {
                const qint64 tick =
                    QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(k * step.size * 1000))).toMSecsSinceEpoch();
                if (tick > to)
                    return ticks;
                // The division dropped the milliseconds of the start, so the first tick can still
                // lie before it. Around an offset change two clock times can give one instant; the
                // second test keeps the ticks strictly rising.
                if (tick >= from && (ticks.empty() || tick > ticks.back()))
                    ticks.push_back(tick);
            }
        }
        break;
    }
    case Unit::Day:
        for (QDate day = first.date(); day <= last; day = day.addDays(1)) {
            // Weeks and fortnights begin on a Monday.
            const qint64 sinceMonday = day.toJulianDay() - QDate(2024, 1, 1).toJulianDay();
            // Counted from a fixed Monday, not from the range, so the ticks keep their days when
            // the range moves.
            if (sinceMonday % step.size != 0)
                continue;
            if (const qint64 tick = atMidnight(day); tick >= from && tick <= to)
                ticks.push_back(tick);
        }
        break;
    case Unit::Month:
        for (QDate month(first.date().year(), first.date().month(), 1); month <= last; month = month.addMonths(1)) {
            // Months are numbered from year 0, so a step of 3 falls on January, April, July and
            // October.
            if ((month.year() * 12 + month.month() - 1) % step.size != 0)
                continue;
            if (const qint64 tick = atMidnight(month); tick >= from && tick <= to)
                ticks.push_back(tick);
        }
        break;
    }
    return ticks;
}

} // namespace

std::vector<TimeTick> timeTicks(qint64 from, qint64 to, qreal width,
                                const std::function<qreal(const QString&)>& textWidth)
{
    if (to <= from || width <= 0)
        return {};
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(from).toLocalTime();
    const bool withDate = first.date() != QDateTime::fromMSecsSinceEpoch(to).toLocalTime().date();
    const qreal span = qreal(to - from) / 1000;
    const Step* chosen = &kSteps.back();
    for (const Step& step : kSteps) {
        // The widest label of its kind: two-digit day and month.
        const QString sample = QDateTime(QDate(2026, 12, 24), QTime(23, 58, 58)).toString(format(step, withDate));
        // However narrow the axis, one label is allowed. With a width of 1000 and labels of 84, 10
        // fit: six hours need 12 steps of 1800 s but 6 of 3600 s, so the hourly step is taken.
        const qreal most = std::max<qreal>(1, width / (textWidth(sample) + kLabelGap));
        if (span / qreal(roughSeconds(step)) <= most) {
            chosen = &step;
            break;
        }
    }
    const QString pattern = format(*chosen, withDate);
    std::vector<TimeTick> ticks;
    for (qint64 tick : ticksOf(*chosen, from, to))
        ticks.push_back({tick, QDateTime::fromMSecsSinceEpoch(tick).toLocalTime().toString(pattern)});
    return ticks;
}
