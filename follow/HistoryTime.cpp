/*
 * Converts between text and RecordTime in both directions. parseWhen sends text without a dash to
 * parseDuration and subtracts the result from `now`; the rest goes to isoTime, which reads field
 * by field through fixedNumber, each read moving one shared position on. A time with an offset is
 * worked out by plain arithmetic, one without goes through mktime. formatLocalTime goes the other
 * way and keeps the last UTC offset per thread, so neighbouring times share one lookup.
 */
#include "HistoryTime.h"

#include "Alerts.h"

#include <QString>

#include <cstdlib>
#include <cstdint>
#include <ctime>
#include <limits>

namespace follow {
namespace {

using std::chrono::milliseconds;

// Reads exactly `digits` decimal digits at `pos`.
std::optional<int> fixedNumber(std::string_view text, std::size_t& pos, std::size_t digits)
{
    // `pos` moves only after every digit has been read, so a failed read leaves it where it was.
    if (pos + digits > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        // "18" goes 0, 1, then 1 * 10 + 8 = 18.
        value = value * 10 + (c - '0');
    }
    pos += digits;
    return value;
}

bool validDate(int year, int month, int day)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes the table below.
    if (month < 1 || month > 12 || day < 1)
        return false;
    // 2024 and 2000 are leap years, 1900 is not: a century counts only when 400 divides it.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int year, int month, int day)
{
    // Expects a date that validDate accepted; 1970-01-02 gives 1, and earlier dates are negative.
    const std::chrono::sys_days date = std::chrono::year(year) / std::chrono::month(static_cast<unsigned>(month)) /
                                       std::chrono::day(static_cast<unsigned>(day));
    return date.time_since_epoch().count();
}

std::optional<RecordTime> isoTime(std::string_view text)
{
    std::size_t pos = 0;
    const auto year = fixedNumber(text, pos, 4);
    // The bounds test comes before the read, and the `pos++` inside the comparison also steps over
    // the separator.
    if (!year || pos >= text.size() || text[pos++] != '-')
        return std::nullopt;
    const auto month = fixedNumber(text, pos, 2);
    if (!month || pos >= text.size() || text[pos++] != '-')
        return std::nullopt;
    const auto day = fixedNumber(text, pos, 2);
    if (!day || !validDate(*year, *month, *day))
        return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    // A date alone skips this block and stays at 00:00:00. An offset can only follow a time, since
    // anything but 'T' or a space is refused here.
    if (pos < text.size()) {
        if (text[pos] != 'T' && text[pos] != ' ')
            return std::nullopt;
        ++pos;
        const auto h = fixedNumber(text, pos, 2);
        if (!h || pos >= text.size() || text[pos++] != ':')
            return std::nullopt;
        const auto m = fixedNumber(text, pos, 2);
        if (!m)
            return std::nullopt;
        hour = *h;
        minute = *m;
        // Seconds are optional, so "18:04Z" goes straight on to the offset.
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            const auto s = fixedNumber(text, pos, 2);
            if (!s)
                return std::nullopt;
            second = *s;
        }
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
    }
    // Empty means local time, which differs from 0, an explicit UTC.
    std::optional<int> offsetMinutes;
    if (pos < text.size()) {
        const char sign = text[pos++];
        // A 'Z' with anything after it fails this test and ends in the refusing branch below.
        if (sign == 'Z' && pos == text.size()) {
            offsetMinutes = 0;
        } else if (sign == '+' || sign == '-') {
            const auto oh = fixedNumber(text, pos, 2);
            if (!oh)
                return std::nullopt;
            int om = 0;
            // Takes "+01", "+0100" and "+01:00"; a colon with no two digits after it is refused.
            if (pos < text.size()) {
                if (text[pos] == ':')
                    ++pos;
                const auto m = fixedNumber(text, pos, 2);
                if (!m)
                    return std::nullopt;
                om = *m;
            }
            if (*oh > 23 || om > 59 || pos != text.size())
                return std::nullopt;
            // The sign covers hours and minutes together: "-03:30" is -(3 * 60 + 30) = -210.
            offsetMinutes = (sign == '-' ? -1 : 1) * (*oh * 60 + om);
        } else {
            return std::nullopt;
        }
    }
    if (offsetMinutes) {
        // The offset is subtracted to reach UTC: 18:04:12+01:00 becomes 17:04:12.
        const std::int64_t seconds = daysFromCivil(*year, *month, *day) * 86400 + hour * 3600 + minute * 60 + second -
                                     std::int64_t{*offsetMinutes} * 60;
        return RecordTime(milliseconds(seconds * 1000));
    }
    std::tm local{};
    local.tm_year = *year - 1900;
    local.tm_mon = *month - 1;
    local.tm_mday = *day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Negative lets mktime decide whether summer time applies on that date; 0 would read summer
    // times as standard time.
    local.tm_isdst = -1;
    // A four-digit year always fits a 64-bit time_t, so mktime has nothing to refuse here; a
    // local time that a change to summer time skips is read as the moment after the gap.
    const std::time_t seconds = std::mktime(&local);
    return RecordTime(milliseconds(std::int64_t{seconds} * 1000));
}

} // namespace

std::optional<RecordTime> parseWhen(std::string_view text, RecordTime now)
{
    // A date begins with its four digits and a dash; a span never holds a dash.
    if (text.find('-') == std::string_view::npos) {
        const auto back = parseDuration(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        if (!back)
            return std::nullopt;
        return now - *back;
    }
    return isoTime(text);
}

std::string formatLocalTime(RecordTime time)
{
    // Rounds down before the epoch too: -1 ms belongs to second -1, not 0.
    const std::int64_t seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
    // The zone's offset changes at most on a quarter hour; asking the C library only when the
    // quarter changes makes a long export several times faster.
    constexpr std::int64_t kQuarter = 900;
    // No real time falls in this quarter, so a thread's first call looks the offset up.
    thread_local std::int64_t cachedQuarter = std::numeric_limits<std::int64_t>::min();
    thread_local long cachedOffset = 0;
    thread_local std::string cachedZone;
    // Plain division rounds towards zero, so negative seconds are shifted first: -1 gives (-1 -
    // 899) / 900 = -1, not 0.
    const std::int64_t quarter = seconds >= 0 ? seconds / kQuarter : (seconds - kQuarter + 1) / kQuarter;
    const char* zone = std::getenv("TZ");
    // A changed TZ drops the cached offset even within the same quarter.
    if (quarter != cachedQuarter || cachedZone != (zone ? zone : "")) {
        const auto t = static_cast<std::time_t>(seconds);
        std::tm local{};
        if (!localtime_r(&t, &local))
            return {};
        cachedOffset = local.tm_gmtoff;
        cachedQuarter = quarter;
        cachedZone = zone ? zone : "";
    }
    const std::int64_t localSeconds = seconds + cachedOffset;
    // Rounded down like the quarter: -1 gives day -1, which leaves 86399 in the day, 23:59:59.
    const std::int64_t days = localSeconds >= 0 ? localSeconds / 86400 : (localSeconds - 86399) / 86400;
    const std::int64_t inDay = localSeconds - days * 86400;
    const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(days))};
    // The size alone, as the sign is written separately: -12600 gives 210, printed as "-03:30".
    const long offsetMinutes = (cachedOffset < 0 ? -cachedOffset : cachedOffset) / 60;
    // Written digit by digit: snprintf took a third of a long export's time.
    char text[32];
    char* out = text;
    // Fills a field from its last digit back, which leaves leading zeros (7 in width 2 is "07"),
    // then moves `out` past it.
    const auto digits = [&out](long long value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            out[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        out += width;
    };
    const int year = static_cast<int>(date.year());
    // Other years don't fit the four-digit field; the caller gets an empty string.
    if (year < 0 || year > 9999)
        return {};
    digits(year, 4);
    *out++ = '-';
    digits(static_cast<unsigned>(date.month()), 2);
    *out++ = '-';
    digits(static_cast<unsigned>(date.day()), 2);
    *out++ = 'T';
    digits(inDay / 3600, 2);
    *out++ = ':';
    // With 65052 seconds in the day, 65052 / 60 = 1084 and 1084 % 60 = 4, so 18:04:12.
    digits(inDay / 60 % 60, 2);
    *out++ = ':';
    digits(inDay % 60, 2);
    *out++ = cachedOffset < 0 ? '-' : '+';
    digits(offsetMinutes / 60, 2);
    *out++ = ':';
    digits(offsetMinutes % 60, 2);
    const auto length = out - text;
    return std::string(text, static_cast<std::size_t>(length));
}

} // namespace follow
