/*
 * Checks the parsers of the alert rules, the name patterns and the notices the alerts make, mostly
 * as tables of named rows run by parameterized suites. For the sequences, small builders make
 * steps and rule sets, noticesOf() feeds a step to an Alerts object as a load or as passing time,
 * and written() turns the notices into strings to compare with those the step expects. An Alerts
 * object carries its state from step to step, so the steps of a row depend on their order.
 */
#include "Alerts.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace follow {
namespace {

using namespace std::chrono_literals;

// One row of the quiet hours table; `parsed` is nullopt for a text that must be refused.
// GoogleTest finds PrintTo by argument-dependent lookup and prints the row by its name, where it
// would otherwise show raw bytes. The other case types below do the same.
struct QuietCase {
    const char* name;
    const char* text;
    std::optional<QuietHours> parsed;
    friend void PrintTo(const QuietCase& c, std::ostream* out) { *out << c.name; }
};

class ParseQuietHours : public ::testing::TestWithParam<QuietCase> {};

TEST_P(ParseQuietHours, TakesTwoClockTimes)
{
    EXPECT_EQ(parseQuietHours(QString::fromUtf8(GetParam().text)), GetParam().parsed);
}

// An end earlier than the start means a window across midnight, so 22:00-07:00 is valid, while
// equal times are refused rather than read as a whole day. Hours need two digits, and a single
// trailing space is enough for nullopt.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseQuietHours,
    ::testing::Values(QuietCase{"within a day", "08:30-17:00", QuietHours{QTime(8, 30), QTime(17, 0)}},
                      QuietCase{"across midnight", "22:00-07:00", QuietHours{QTime(22, 0), QTime(7, 0)}},
                      QuietCase{"the day's edges", "00:00-23:59", QuietHours{QTime(0, 0), QTime(23, 59)}},
                      QuietCase{"the same time twice is no window", "07:00-07:00", std::nullopt},
                      QuietCase{"hour 24", "22:00-24:00", std::nullopt},
                      QuietCase{"minute 60", "22:60-07:00", std::nullopt},
                      QuietCase{"one-digit hour", "8:00-17:00", std::nullopt},
                      QuietCase{"seconds", "08:00:00-17:00", std::nullopt},
                      QuietCase{"spaces around the dash", "08:00 - 17:00", std::nullopt},
                      QuietCase{"trailing space is an error", "08:00-17:00 ", std::nullopt},
                      QuietCase{"another dash", "08:00–17:00", std::nullopt},
                      QuietCase{"only one time", "08:00", std::nullopt},
                      QuietCase{"empty", "", std::nullopt}),
    testsupport::nameOfRow);

struct InsideCase {
    const char* name;
    QuietHours hours;
    QTime time;
    bool inside;
    friend void PrintTo(const InsideCase& c, std::ostream* out) { *out << c.name; }
};

class QuietHoursContain : public ::testing::TestWithParam<InsideCase> {};

// The window is half-open, start inside and end outside: night holds 22:00:00 and 06:59:59 but not
// 07:00:00. Two windows that meet at a time therefore never both hold it.
TEST_P(QuietHoursContain, FromItsStartUpToItsEnd)
{
    EXPECT_EQ(GetParam().hours.contains(GetParam().time), GetParam().inside);
}

// Starts later than it ends, so a time is inside when it is at or after 22:00 or before 07:00;
// 03:00 passes by the second half. Asking for both at once, as the office hours need, would find
// no time at all.
const QuietHours night{QTime(22, 0), QTime(7, 0)};
const QuietHours office{QTime(8, 0), QTime(17, 0)};

INSTANTIATE_TEST_SUITE_P(
    Table, QuietHoursContain,
    ::testing::Values(InsideCase{"night: its first minute", night, QTime(22, 0), true},
                      InsideCase{"night: just before it", night, QTime(21, 59, 59), false},
                      InsideCase{"night: midnight", night, QTime(0, 0), true},
                      InsideCase{"night: the small hours", night, QTime(3, 0), true},
                      InsideCase{"night: just before its end", night, QTime(6, 59, 59), true},
                      InsideCase{"night: its end is outside", night, QTime(7, 0), false},
                      InsideCase{"night: noon", night, QTime(12, 0), false},
                      InsideCase{"office: its start", office, QTime(8, 0), true},
                      InsideCase{"office: its end is outside", office, QTime(17, 0), false},
                      InsideCase{"office: midnight", office, QTime(0, 0), false}),
    testsupport::nameOfRow);

struct CountCase {
    const char* name;
    const char* text;
    std::optional<CountRule> parsed;
    friend void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }
};

class ParseCountRule : public ::testing::TestWithParam<CountCase> {};

TEST_P(ParseCountRule, TakesAnOperatorAndACount)
{
    EXPECT_EQ(parseCountRule(QString::fromUtf8(GetParam().text)), GetParam().parsed);
}

using Op = CountRule::Op;

// Spaces may stand between the operator and the count and nowhere else. An operator of two
// characters has to be read whole: taking > from ">= 50" would leave "= 50", which is no count.
// Equality is typed as == here, though the notices write a single =. The count 9999999999999999999
// is above 9223372036854775807, the largest signed 64-bit value, and must be refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseCountRule,
    ::testing::Values(CountCase{"at least, spaced", ">= 50", CountRule{Op::AtLeast, 50}},
                      CountCase{"at least, unspaced", ">=50", CountRule{Op::AtLeast, 50}},
                      CountCase{"above", "> 5", CountRule{Op::Above, 5}},
                      CountCase{"at most", "<= 5", CountRule{Op::AtMost, 5}},
                      CountCase{"below", "< 5", CountRule{Op::Below, 5}},
                      CountCase{"equal to zero", "== 0", CountRule{Op::Equal, 0}},
                      CountCase{"several spaces", ">=   7", CountRule{Op::AtLeast, 7}},
                      CountCase{"a single equals sign", "= 0", std::nullopt},
                      CountCase{"not equal", "!= 0", std::nullopt},
                      CountCase{"a negative count", ">= -1", std::nullopt},
                      CountCase{"a fraction", ">= 1.5", std::nullopt},
                      CountCase{"no count", ">=", std::nullopt},
                      CountCase{"no operator", "50", std::nullopt},
                      CountCase{"a space inside the operator", "> = 5", std::nullopt},
                      CountCase{"leading space is an error", " >= 5", std::nullopt},
                      CountCase{"trailing space is an error", ">= 5 ", std::nullopt},
                      CountCase{"too many digits to fit", ">= 9999999999999999999", std::nullopt},
                      CountCase{"the operator written as a sign", "≥ 5", std::nullopt}),
    testsupport::nameOfRow);

struct DurationCase {
    const char* name;
    const char* text;
    std::optional<std::chrono::seconds> parsed;
    friend void PrintTo(const DurationCase& c, std::ostream* out) { *out << c.name; }
};

class ParseDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(ParseDuration, TakesNumbersWithUnits)
{
    EXPECT_EQ(parseDuration(QString::fromUtf8(GetParam().text)), GetParam().parsed);
}

// Units go from larger to smaller, each at most once, and the sum must be above zero: 1d1h1m1s is
// 86400 + 3600 + 60 + 1 = 90061 s, and 0h5m passes while 0s does not. The huge number still fits
// 64 bits as seconds, but it would not as milliseconds, the unit downAfter() takes.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseDuration,
    ::testing::Values(DurationCase{"minutes", "10m", 10min},
                      DurationCase{"seconds", "90s", 90s},
                      DurationCase{"hours and minutes", "1h30m", 90min},
                      DurationCase{"days", "2d", std::chrono::hours(48)},
                      DurationCase{"every unit", "1d1h1m1s", 90061s},
                      DurationCase{"a zero part beside another", "0h5m", 5min},
                      DurationCase{"zero in all", "0s", std::nullopt},
                      DurationCase{"a bare number", "10", std::nullopt},
                      DurationCase{"units out of order", "30m1h", std::nullopt},
                      DurationCase{"a unit twice", "1m1m", std::nullopt},
                      DurationCase{"a unit without a number", "m", std::nullopt},
                      DurationCase{"milliseconds", "500ms", std::nullopt},
                      DurationCase{"a capital unit", "10M", std::nullopt},
                      DurationCase{"a fraction", "1.5m", std::nullopt},
                      DurationCase{"a space inside", "1h 30m", std::nullopt},
                      DurationCase{"a sign", "+10m", std::nullopt},
                      DurationCase{"a huge number", "99999999999999999s", std::nullopt},
                      DurationCase{"empty", "", std::nullopt}),
    testsupport::nameOfRow);

// The patterns are C++ literals, so a doubled backslash in a row is one backslash to the matcher:
// "A\\*" is the three characters A\*.
struct PatternCase {
    const char* name;
    const char* pattern;
    const char* player;
    Qt::CaseSensitivity sensitivity;
    bool matches;
    friend void PrintTo(const PatternCase& c, std::ostream* out) { *out << c.name; }
};

class NamePatternMatch : public ::testing::TestWithParam<PatternCase> {};

// The pattern has to cover the name from its first character to its last; finding it somewhere
// inside is not enough. Alena therefore doesn't match Alenka, and a search for a part needs a star
// on both sides.
TEST_P(NamePatternMatch, MatchesTheWholeName)
{
    const PatternCase& c = GetParam();
    EXPECT_EQ(NamePattern(QString::fromUtf8(c.pattern), c.sensitivity).matches(QString::fromUtf8(c.player)), c.matches);
}

constexpr auto exact = Qt::CaseSensitive;
constexpr auto anyCase = Qt::CaseInsensitive;

// In a*b*c over aXbYbZc the stars can share out the letters in two ways, and a matcher has to give
// back what a star took too much of. The emoji is two UTF-16 units, yet ? takes it whole. The
// Greek name ends in a final sigma, which lower-casing the pattern letter by letter would not
// give, so both sides need case folding. A malformed piece is no error but stands for itself: an
// unclosed bracket or a trailing backslash matches the same character in the name.
INSTANTIATE_TEST_SUITE_P(
    Table, NamePatternMatch,
    ::testing::Values(
        PatternCase{"a plain name matches itself", "Alena", "Alena", exact, true},
        PatternCase{"a plain name matches only the whole name", "Alena", "Alenka", exact, false},
        PatternCase{"case counts", "alena", "Alena", exact, false},
        PatternCase{"case ignored", "alena", "ALENA", anyCase, true},
        PatternCase{"Czech letters folded", "*novák*", "Jan NOVÁK", anyCase, true},
        PatternCase{"Czech letters not folded by default", "*novák*", "Jan NOVÁK", exact, false},
        PatternCase{"final sigma folds as sigma", "ΟΔΥΣΣΕΥΣ", "οδυσσευς", anyCase, true},
        PatternCase{"a star inside", "*Novák*", "Jan Novák ml.", exact, true},
        PatternCase{"a star matches nothing too", "*Novák*", "Novák", exact, true},
        PatternCase{"a star needs the rest", "*Novák", "Novák ml.", exact, false},
        PatternCase{"stars take a backtrack", "a*b*c", "aXbYbZc", exact, true},
        PatternCase{"stars without a match", "a*b*c", "aXbYbZ", exact, false},
        PatternCase{"many stars", "***", "", exact, true},
        PatternCase{"a question mark is one character", "Ot?", "Ota", exact, true},
        PatternCase{"a question mark is one letter, not one byte", "?árka", "Šárka", exact, true},
        PatternCase{"a question mark over an emoji", "?x", "😀x", exact, true},
        PatternCase{"a question mark needs one", "Ota?", "Ota", exact, false},
        PatternCase{"a set", "[AO]ta", "Ota", exact, true},
        PatternCase{"a set that misses", "[AO]ta", "Ita", exact, false},
        PatternCase{"a range", "[a-c]x", "bx", exact, true},
        PatternCase{"a range of Czech letters", "[Č-Ž]*", "Šárka", exact, true},
        PatternCase{"a negated set", "[!AO]ta", "Ita", exact, true},
        PatternCase{"a negated set that misses", "[!AO]ta", "Ota", exact, false},
        PatternCase{"a caret negates as well", "[^AO]ta", "Ita", exact, true},
        PatternCase{"a bracket first in a set is a member", "[]]x", "]x", exact, true},
        PatternCase{"a dash last in a set is a member", "[a-]x", "-x", exact, true},
        PatternCase{"an unclosed bracket is itself", "[abc", "[abc", exact, true},
        PatternCase{"a backslash takes a star as it is", "A\\*", "A*", exact, true},
        PatternCase{"an escaped star is no wildcard", "A\\*", "Ab", exact, false},
        PatternCase{"a trailing backslash is itself", "A\\", "A\\", exact, true},
        PatternCase{"an empty pattern matches only the empty name", "", "", exact, true},
        PatternCase{"an empty pattern and a name", "", "x", exact, false},
        PatternCase{"a set ignoring case", "[a-c]*", "Bohdan", anyCase, true}),
    testsupport::nameOfRow);

// One load, or time passing, and what it makes the alerts say. Times are seconds after noon of
// 24 December (local time); notices are written as their one line, with " (quiet)" when not
// for the desktop.
struct Step {
    // Counted from noon, not from the step before. A row lists its steps in rising order, because
    // outages are measured between them.
    int at = 0;
    bool elapse = false; // time passing without a load
    bool ok = true;
    qint64 players = 0;
    // nullopt stands for a limit that is no integer, for which the full rule neither speaks nor
    // changes its state.
    std::optional<qint64> limit;
    QStringList joined;
    QStringList left;
    QString server = QStringLiteral("Hvozd");
    // Compared in order. Left empty it is a check too: the step has to be silent.
    std::vector<std::string> notices;
};

// The base of limited() and people(), which set their own fields on top. The limit stays unset, so
// the full rule has nothing to compare with.
Step good(int at, qint64 players, std::vector<std::string> notices = {})
{
    Step step;
    step.at = at;
    step.players = players;
    step.notices = std::move(notices);
    return step;
}

Step limited(int at, qint64 players, std::optional<qint64> limit, std::vector<std::string> notices = {})
{
    Step step = good(at, players, std::move(notices));
    step.limit = limit;
    return step;
}

// A failed load brings no server name, so the default is cleared. Rows that still expect "Hvozd:
// Server je nedostupný" after such steps show that the alerts remember the name from the last good
// load.
Step failed(int at, std::vector<std::string> notices = {})
{
    Step step;
    step.at = at;
    step.ok = false;
    step.server.clear();
    step.notices = std::move(notices);
    return step;
}

// Built on failed() for its time and notices; with elapse set, noticesOf() passes on the time
// alone, and the other fields are not read.
Step later(int at, std::vector<std::string> notices = {})
{
    Step step = failed(at, std::move(notices));
    step.elapse = true;
    return step;
}

// joined.size() is read in the first line, before the list is moved from; afterwards it would no
// longer be the joined count. That count merely fills the players field, as the rows using
// people() have no count rule.
Step people(int at, QStringList joined, QStringList left, std::vector<std::string> notices = {})
{
    Step step = good(at, joined.size(), std::move(notices));
    step.joined = std::move(joined);
    step.left = std::move(left);
    return step;
}

struct AlertCase {
    const char* name;
    AlertRules rules;
    std::vector<Step> steps;
    friend void PrintTo(const AlertCase& c, std::ostream* out) { *out << c.name; }
};

AlertRules counting(std::vector<CountRule> counts)
{
    AlertRules rules;
    rules.counts = std::move(counts);
    return rules;
}

AlertRules fullOnly()
{
    AlertRules rules;
    rules.full = true;
    return rules;
}

AlertRules downAfter(std::chrono::milliseconds duration)
{
    AlertRules rules;
    rules.down = duration;
    return rules;
}

AlertRules watching(std::vector<QString> names, bool ignoreCase = false, std::optional<QuietHours> quiet = {})
{
    AlertRules rules;
    rules.names = std::move(names);
    rules.ignoreCase = ignoreCase;
    rules.quietHours = quiet;
    return rules;
}

// The desktop flag is folded into the text, so one string comparison checks both the wording and
// whether the notice is for the desktop. The " (quiet)" is added here and is not part of the
// notice.
std::string written(const Notice& notice)
{
    std::string text = notice.oneLine().toStdString();
    return notice.forDesktop ? text : text + " (quiet)";
}

// What the alerts tell of one step, as written(): the load it brings, or time passing.
std::vector<std::string> noticesOf(Alerts& alerts, const Step& step, const QDateTime& at)
{
    std::vector<Notice> notices;
    if (step.elapse) {
        // Time passing has a call of its own, for when no load comes at all: a down notice must
        // still fall due.
        notices = alerts.elapse(at);
    } else {
        Alerts::Load load;
        load.at = at;
        load.server = step.server;
        load.ok = step.ok;
        load.players = step.players;
        load.limit = step.limit;
        load.joined = step.joined;
        load.left = step.left;
        notices = alerts.take(load);
    }
    std::vector<std::string> texts;
    for (const Notice& notice : notices)
        texts.push_back(written(notice));
    return texts;
}

class AlertSequence : public ::testing::TestWithParam<AlertCase> {};

TEST_P(AlertSequence, TellsWhatEachLoadChanged)
{
    const AlertCase& c = GetParam();
    // The second argument names the source until a load brings a server name. The row that fails
    // from the start expects "roster.xml: …" first and "Hvozd: …" after its good load.
    Alerts alerts(c.rules, QStringLiteral("roster.xml"));
    // Without a zone this is local time, so noon plus 36000 s reads 22:00, the start of the quiet
    // hours in their row.
    const QDateTime noon(QDate(2026, 12, 24), QTime(12, 0));
    // Whole lists are compared, so a missing, extra or misplaced notice fails. EXPECT lets the
    // later steps run, and the offset tells which step went wrong.
    for (const Step& step : c.steps)
        EXPECT_EQ(noticesOf(alerts, step, noon.addSecs(step.at)), step.notices) << "at +" << step.at << " s";
}

// A count or full rule speaks when its condition turns true, not while it holds, and the first
// load sets that state in silence; name rules speak from the first load on. Down is measured from
// the first failure: failing at 60 s with 10 min makes it due at 660 s, so 659 s is silent, and
// the good load at 1000 s reports 940 s, or 15 min 40 s. In the quiet hours row 35999 s is
// 21:59:59, 43200 s is midnight and 68400 s is 07:00, outside the window again.
INSTANTIATE_TEST_SUITE_P(
    Table, AlertSequence,
    ::testing::Values(
        AlertCase{"at least: once when it becomes true, again only after it was false",
                  counting({{Op::AtLeast, 3}}),
                  {good(0, 2), good(10, 3, {"Hvozd: Hráčů je teď 3 — Upozornění při počtu hráčů ≥ 3"}), good(20, 4),
                   good(30, 3), good(40, 2), good(50, 5, {"Hvozd: Hráčů je teď 5 — Upozornění při počtu hráčů ≥ 3"})}},
        AlertCase{"the first load only says how things stand",
                  counting({{Op::AtLeast, 3}}),
                  {good(0, 5), good(10, 5), good(20, 1), good(30, 3, {"Hvozd: Hráčů je teď 3 — Upozornění při počtu hráčů ≥ 3"})}},
        AlertCase{"a failed load between keeps the last good state",
                  counting({{Op::AtLeast, 3}}),
                  {good(0, 2), good(10, 3, {"Hvozd: Hráčů je teď 3 — Upozornění při počtu hráčů ≥ 3"}), failed(20),
                   good(30, 3)}},
        AlertCase{"above is strict",
                  counting({{Op::Above, 5}}),
                  {good(0, 4), good(10, 5), good(20, 6, {"Hvozd: Hráčů je teď 6 — Upozornění při počtu hráčů > 5"})}},
        AlertCase{"below and at most",
                  counting({{Op::Below, 2}, {Op::AtMost, 2}}),
                  {good(0, 4), good(10, 2, {"Hvozd: Hráčů je teď 2 — Upozornění při počtu hráčů ≤ 2"}),
                   good(20, 1, {"Hvozd: Hráčů je teď 1 — Upozornění při počtu hráčů < 2"})}},
        AlertCase{"dropping to zero says the server is empty, once",
                  counting({{Op::Equal, 0}}),
                  {good(0, 2), good(10, 0, {"Hvozd: Server je prázdný — Upozornění při počtu hráčů = 0"}), good(20, 0),
                   failed(30), good(40, 0), good(50, 1), good(60, 0, {"Hvozd: Server je prázdný — Upozornění při počtu hráčů = 0"})}},
        AlertCase{"full: reaching the limit, once, and again after it was not",
                  fullOnly(),
                  {limited(0, 2, 3), limited(10, 3, 3, {"Hvozd: Server je plný — Hráčů: 3 z 3"}), limited(20, 3, 3),
                   limited(30, 2, 3), limited(40, 4, 3, {"Hvozd: Server je plný — Hráčů: 4 z 3"})}},
        AlertCase{"full: a limit that is no integer tells nothing and changes nothing",
                  fullOnly(),
                  {limited(0, 2, 3), limited(10, 5, std::nullopt), limited(20, 3, 3, {"Hvozd: Server je plný — Hráčů: 3 z 3"}),
                   limited(30, 3, std::nullopt), limited(40, 3, 3)}},
        AlertCase{"full: a limit of zero is never reached", fullOnly(), {limited(0, 1, 0), limited(10, 0, 0)}},
        AlertCase{"full: a server full at the start is not news", fullOnly(), {limited(0, 3, 3), limited(10, 3, 3)}},
        AlertCase{"down: failed loads for that long, then back",
                  downAfter(10min),
                  {good(0, 2), failed(60), failed(300), failed(659),
                   failed(660, {"Hvozd: Server je nedostupný — Soupisku se nedaří načíst od 12:01:00 (déle než 10 min)"}),
                   failed(900), good(1000, 2, {"Hvozd: Server je znovu dostupný — Výpadek trval 15 min 40 s"}), good(1010, 2)}},
        AlertCase{"down: a roster gone for good is told as time passes",
                  downAfter(10min),
                  {good(0, 2), failed(60), later(600), later(660, {"Hvozd: Server je nedostupný — Soupisku se nedaří načíst od 12:01:00 (déle než 10 min)"}),
                   later(7200), good(7320, 1, {"Hvozd: Server je znovu dostupný — Výpadek trval 2 h 1 min"})}},
        AlertCase{"down: a short failure costs nothing", downAfter(10min),
                  {good(0, 2), failed(60), failed(120), good(180, 2), later(1200)}},
        AlertCase{"down: counted again from the next failure",
                  downAfter(1min),
                  {good(0, 1), failed(10), good(50, 1), failed(100), later(130),
                   later(160, {"Hvozd: Server je nedostupný — Soupisku se nedaří načíst od 12:01:40 (déle než 1 min)"})}},
        AlertCase{"down: failing from the start, named by the roster until a load names it",
                  downAfter(5min),
                  {failed(0), later(300, {"roster.xml: Server je nedostupný — Soupisku se nedaří načíst od 12:00:00 (déle než 5 min)"}),
                   good(400, 0, {"Hvozd: Server je znovu dostupný — Výpadek trval 6 min 40 s"})}},
        AlertCase{"names: exact and glob, in the roster's order, each once",
                  watching({"Alena", "*Novák*"}),
                  {people(0, {"Ota", "Jan Novák", "Alena", "Alena"}, {"Ivo"},
                          {"Hvozd: Připojení hráči: Jan Novák, Alena"}),
                   people(10, {}, {"Alena", "Ota"}, {"Hvozd: Odpojení hráči: Alena"}),
                   people(20, {"Petr Novák"}, {"Jan Novák"},
                          {"Hvozd: Připojení hráči: Petr Novák", "Hvozd: Odpojení hráči: Jan Novák"}),
                   people(30, {"Ota"}, {"Ivo"})}},
        AlertCase{"names: a crowd is counted, a long name cut, a line break a space",
                  watching({"*"}),
                  {people(0, {}, {}),
                   people(10, {"A", "B", "C", "D", "E", "F", "G"}, {QString(70, u'x'), "Ivo\nNový"},
                          {"Hvozd: Připojení hráči: A, B, C, D, E a 2 dalších",
                           "Hvozd: Odpojení hráči: " + std::string(64, 'x') + "…, Ivo Nový"})}},
        AlertCase{"names: ignoring case", watching({"*novák*"}, true),
                  {people(0, {"JAN NOVÁK", "novakova"}, {}, {"Hvozd: Připojení hráči: JAN NOVÁK"})}},
        AlertCase{"quiet hours across midnight: made, but not for the desktop",
                  watching({"Alena"}, false, QuietHours{QTime(22, 0), QTime(7, 0)}),
                  {people(35999, {"Alena"}, {}, {"Hvozd: Připojení hráči: Alena"}),
                   people(36000, {}, {"Alena"}, {"Hvozd: Odpojení hráči: Alena (quiet)"}),
                   people(43200, {"Alena"}, {}, {"Hvozd: Připojení hráči: Alena (quiet)"}),
                   people(68399, {}, {"Alena"}, {"Hvozd: Odpojení hráči: Alena (quiet)"}),
                   people(68400, {"Alena"}, {}, {"Hvozd: Připojení hráči: Alena"})}}),
    testsupport::nameOfRow);

// Follows nextDeadline() through one outage: unset before it, set by the first failure to noon
// plus 600 s, and unset again once the notice is made, although the roster is still failing. A
// caller can thus set one timer instead of polling.
TEST(Alerts, SaysWhenTheDownNoticeIsDue)
{
    Alerts alerts(downAfter(10min));
    const QDateTime noon(QDate(2026, 12, 24), QTime(12, 0));
    EXPECT_EQ(alerts.nextDeadline(), std::nullopt);
    Alerts::Load load;
    load.at = noon;
    load.ok = false;
    EXPECT_TRUE(alerts.take(load).empty());
    EXPECT_EQ(alerts.nextDeadline(), noon.addSecs(600));
    // A second failure doesn't move it: the outage began with the first.
    load.at = noon.addSecs(100);
    EXPECT_TRUE(alerts.take(load).empty());
    EXPECT_EQ(alerts.nextDeadline(), noon.addSecs(600));
    // A time exactly at the deadline counts as reached, and the notice needs no further load.
    EXPECT_EQ(alerts.elapse(noon.addSecs(600)).size(), 1u);
    EXPECT_EQ(alerts.nextDeadline(), std::nullopt);
}

// The rules as the list's menu names them for removal.
struct EntriesCase {
    const char* name;
    AlertRules rules;
    std::vector<std::string> texts;
    friend void PrintTo(const EntriesCase& c, std::ostream* out) { *out << c.name; }
};

class RuleEntries : public ::testing::TestWithParam<EntriesCase> {};

// These texts are more than labels: the removal table below finds its entry by them, so a change
// of wording has to be made in both tables.
TEST_P(RuleEntries, ReadAsTheNoticesWriteThem)
{
    std::vector<std::string> texts;
    for (const AlertRuleEntry& entry : ruleEntries(GetParam().rules))
        texts.push_back(entry.text.toStdString());
    EXPECT_EQ(texts, GetParam().texts);
}

// Sets each kind of rule that gets an entry, with two counts and two patterns to show that every
// one is listed by itself. The 90min must read as "1 h 30 min".
AlertRules everything()
{
    AlertRules rules = counting({{Op::AtLeast, 50}, {Op::Equal, 0}});
    rules.full = true;
    rules.down = 90min;
    rules.names = {"*Novák*", "Ota"};
    return rules;
}

// Entries come as full, counts, down and names, while counts and names keep their own order from
// the rule set. Quiet hours make no entry, as they mark notices and cause none. The pattern of 70
// stars is shown as 64 and an ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Table, RuleEntries,
    ::testing::Values(
        EntriesCase{"none", {}, {}},
        EntriesCase{"quiet hours are no rule", watching({}, false, QuietHours{QTime(22, 0), QTime(7, 0)}), {}},
        EntriesCase{"every kind, in the table's order", everything(),
                    {"plný server", "počet ≥ 50", "počet = 0", "výpadek déle než 1 h 30 min", "hráč *Novák*", "hráč Ota"}},
        EntriesCase{"a down of seconds", downAfter(45s), {"výpadek déle než 45 s"}},
        EntriesCase{"a long pattern is cut as a notice cuts a name", watching({QString(70, u'*')}),
                    {"hráč " + std::string(64, '*') + "…"}}),
    testsupport::nameOfRow);

struct RemovalCase {
    const char* name;
    AlertRules rules;
    std::vector<Step> before;
    const char* removed; // the entry's text
    std::vector<Step> after;
    AlertRules left;     // what the set holds without it
    friend void PrintTo(const RemovalCase& c, std::ostream* out) { *out << c.name; }
};

class RemovedRule : public ::testing::TestWithParam<RemovalCase> {};

// The rules that stay must keep their state through the removal. Starting over with a new Alerts
// object would not do: in the row that removes full, its first load would be the one at 10 s and
// so silent, while the row expects the count of 3 to be told.
TEST_P(RemovedRule, StopsItsNoticesAndLeavesTheOthersAsTheyStood)
{
    const RemovalCase& c = GetParam();
    Alerts alerts(c.rules);
    const QDateTime noon(QDate(2026, 12, 24), QTime(12, 0));
    // Holds alerts by reference, so the second call goes on from the state the first one left;
    // `when` tells the two apart in a failure.
    const auto run = [&](const std::vector<Step>& steps, const char* when) {
        for (const Step& step : steps)
            EXPECT_EQ(noticesOf(alerts, step, noon.addSecs(step.at)), step.notices)
                << when << " at +" << step.at << " s";
    };
    run(c.before, "before");
    const std::vector<AlertRuleEntry> entries = ruleEntries(c.rules);
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const AlertRuleEntry& e) { return e.text == QString::fromUtf8(c.removed); });
    // ASSERT rather than EXPECT, because going on would dereference end(). It prints the text
    // looked for, as a row's wording may no longer match the entries.
    ASSERT_NE(entry, entries.end()) << c.removed;
    // The same entry goes to both ways of removing: removeRule() changes the running alerts, while
    // withoutRule() returns a smaller set and leaves c.rules as it was. The checks below hold the
    // two to the same result.
    alerts.removeRule(*entry);
    const AlertRules left = withoutRule(c.rules, *entry);
    EXPECT_EQ(left.full, c.left.full);
    EXPECT_EQ(left.counts, c.left.counts);
    EXPECT_EQ(left.down, c.left.down);
    EXPECT_EQ(left.names, c.left.names);
    EXPECT_EQ(ruleEntries(alerts.rules()), ruleEntries(left)) << "the alerts hold the set without it";
    run(c.after, "after");
}

// Two kinds of rule at once, so a row can remove one and show that the other still speaks.
AlertRules fullAndCounting(std::vector<CountRule> counts)
{
    AlertRules rules = counting(std::move(counts));
    rules.full = true;
    return rules;
}

AlertRules downAndCounting(std::chrono::milliseconds duration, std::vector<CountRule> counts)
{
    AlertRules rules = counting(std::move(counts));
    rules.down = duration;
    return rules;
}

// With = 0 removed, ≥ 3 is known to hold, so 4 players are silent, 0 make it false without a word,
// and 3 are news again. With down removed during an outage, the good load at 100 s brings no
// notice of a return, but going from 2 players to 3 still crosses the count. Where down is removed
// after the failure at 10 s, its due time, 10 + 60 = 70 s, passes in silence.
INSTANTIATE_TEST_SUITE_P(
    Table, RemovedRule,
    ::testing::Values(
        RemovalCase{"a count removed: its crossing is silent, the other count still told",
                    counting({{Op::AtLeast, 3}, {Op::Equal, 0}}),
                    {good(0, 2), good(10, 3, {"Hvozd: Hráčů je teď 3 — Upozornění při počtu hráčů ≥ 3"})},
                    "počet ≥ 3",
                    {good(20, 0, {"Hvozd: Server je prázdný — Upozornění při počtu hráčů = 0"}), good(30, 4)},
                    counting({{Op::Equal, 0}})},
        RemovalCase{"the other count removed keeps the first one's state: no repeat of a count that holds",
                    counting({{Op::AtLeast, 3}, {Op::Equal, 0}}),
                    {good(0, 2), good(10, 3, {"Hvozd: Hráčů je teď 3 — Upozornění při počtu hráčů ≥ 3"})},
                    "počet = 0",
                    {good(20, 4), good(30, 0), good(40, 3, {"Hvozd: Hráčů je teď 3 — Upozornění při počtu hráčů ≥ 3"})},
                    counting({{Op::AtLeast, 3}})},
        RemovalCase{"full removed: the server filling up is silent, a count still told",
                    fullAndCounting({{Op::AtLeast, 3}}),
                    {limited(0, 1, 3)},
                    "plný server",
                    {limited(10, 3, 3, {"Hvozd: Hráčů je teď 3 — Upozornění při počtu hráčů ≥ 3"})},
                    counting({{Op::AtLeast, 3}})},
        RemovalCase{"down removed while down: no back, and counting survives the outage",
                    downAndCounting(1min, {{Op::AtLeast, 3}}),
                    {good(0, 2), failed(10),
                     later(70, {"Hvozd: Server je nedostupný — Soupisku se nedaří načíst od 12:00:10 (déle než 1 min)"})},
                    "výpadek déle než 1 min",
                    {good(100, 3, {"Hvozd: Hráčů je teď 3 — Upozornění při počtu hráčů ≥ 3"}), failed(200), later(1000)},
                    counting({{Op::AtLeast, 3}})},
        RemovalCase{"down removed before it was due: nothing comes at its time",
                    downAndCounting(1min, {{Op::AtLeast, 3}}),
                    {good(0, 2), failed(10)},
                    "výpadek déle než 1 min",
                    {later(70), later(700), good(800, 2)},
                    counting({{Op::AtLeast, 3}})},
        RemovalCase{"a pattern removed: its names are silent, the other pattern still told",
                    watching({"*Novák*", "Ota"}),
                    {people(0, {"Jan Novák", "Ota"}, {}, {"Hvozd: Připojení hráči: Jan Novák, Ota"})},
                    "hráč *Novák*",
                    {people(10, {}, {"Jan Novák", "Ota"}, {"Hvozd: Odpojení hráči: Ota"})},
                    watching({"Ota"})},
        RemovalCase{"the last rule removed: nothing more is told",
                    counting({{Op::AtLeast, 3}}),
                    {good(0, 2)},
                    "počet ≥ 3",
                    {good(10, 3), good(20, 2), good(30, 3)},
                    {}}),
    testsupport::nameOfRow);

// The server has a field of its own because the summary can't be split back: cutting "Hvozd: Jih:
// Hráčů je teď 1" at its first colon would give "Hvozd".
TEST(Alerts, NoticesNameTheirServerApartFromTheHeadline)
{
    Alerts alerts(counting({{Op::AtLeast, 1}}), QStringLiteral("roster.xml"));
    const QDateTime noon(QDate(2026, 12, 24), QTime(12, 0));
    Alerts::Load load;
    load.at = noon;
    load.ok = true;
    load.server = QStringLiteral("Hvozd: Jih");
    // The first load has to come before the one that counts: it sets the state in silence, and
    // without it the load with one player would be first and silent as well.
    EXPECT_TRUE(alerts.take(load).empty());
    // The same load goes in again with just the count changed, so crossing ≥ 1 is what makes the
    // notice.
    load.players = 1;
    const std::vector<Notice> notices = alerts.take(load);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].server, "Hvozd: Jih") << "a colon in the name stays the name's";
    EXPECT_EQ(notices[0].headline, "Hráčů je teď 1");
    EXPECT_EQ(notices[0].summary, "Hvozd: Jih: Hráčů je teď 1");
}

} // namespace
} // namespace follow
