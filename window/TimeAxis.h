#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

// The labels of a time axis in local time, at round times of the clock and the calendar: the
// first step (seconds, minutes, hours, days, weeks, months) whose labels don't crowd each other.
// Within one day a label is the time; over several days, the date and the time; with a step of
// a day or more, the date alone, written as the window writes dates ("24. 12. 2026").
struct TimeTick {
    qint64 time = 0; // milliseconds since the epoch
    QString text;
    friend bool operator==(const TimeTick&, const TimeTick&) = default;
};

// The ticks in [from, to] for an axis `width` wide, `textWidth` measuring a label.
[[nodiscard]] std::vector<TimeTick> timeTicks(qint64 from, qint64 to, qreal width,
                                              const std::function<qreal(const QString&)>& textWidth);
