#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <chrono>
#include <optional>
#include <vector>

namespace follow {

// A window of the day in local time, "22:00-07:00": from `from` up to, not including, `to`; it
// crosses midnight when `to` comes before `from`. An empty window (both the same) is not one.
struct QuietHours {
    QTime from;
    QTime to;
    [[nodiscard]] bool contains(QTime time) const;
    friend bool operator==(const QuietHours&, const QuietHours&) = default;
};
// "HH:MM-HH:MM", hours 00-23 and minutes 00-59 in two digits each; none for anything else.
[[nodiscard]] std::optional<QuietHours> parseQuietHours(QStringView text);

// A condition on the number of players: ">= 50", "< 5", "== 0".
struct CountRule {
    enum class Op { AtLeast, Above, AtMost, Below, Equal };
    Op op = Op::AtLeast;
    qint64 value = 0;
    [[nodiscard]] bool holds(qint64 count) const;
    // The rule as the user reads it in a notice: "≥ 50".
    [[nodiscard]] QString text() const;
    friend bool operator==(const CountRule&, const CountRule&) = default;
};
// One of >=, >, <=, <, == and a decimal count, spaces between them or none (">=50", "< 5"); the
// CLI may join `--notify-count OP N` with a space. None for anything else.
[[nodiscard]] std::optional<CountRule> parseCountRule(QStringView text);

// A duration of whole seconds or more: numbers with units s, m, h, d, largest first and each once
// ("90s", "10m", "1h30m", "2d"). None for 0, a bare number, another unit or a fraction.
[[nodiscard]] std::optional<std::chrono::seconds> parseDuration(QStringView text);

// A player's name or a glob over the name's characters (not its bytes): `*` any run, `?` one
// character, `[abc]`, `[a-z]` and `[!a-z]` a set, a backslash takes the next character as it
// is. A `[` without its `]` is itself. Case counts unless ignored; ignored, both sides are case
// folded as Qt folds them (Š and š, Σ and ς are alike).
class NamePattern {
public:
    explicit NamePattern(const QString& pattern, Qt::CaseSensitivity sensitivity = Qt::CaseSensitive);
    [[nodiscard]] bool matches(const QString& name) const;
    [[nodiscard]] const QString& pattern() const { return pattern_; }

private:
    QString pattern_;
    Qt::CaseSensitivity sensitivity_;
    QList<uint> folded_;
};

// What the user asked to be told about, beside nothing: all off by default.
struct AlertRules {
    // The count of players reaches the limit the roster states, when it states an integer.
    bool full = false;
    std::vector<CountRule> counts;
    // Loads have failed for this long; and once more when a load succeeds again.
    std::optional<std::chrono::milliseconds> down;
    // Players whose names match one of these joined or left.
    std::vector<QString> names;
    bool ignoreCase = false;
    // Notices in this window are still made, but not for the desktop.
    std::optional<QuietHours> quietHours;
};

// One thing to tell the user, as plain text (markup escaping is the notifier's): the summary
// names the server ("Hvozd: Server je plný"), the body, possibly empty, adds what there is to add.
struct Notice {
    enum class Kind { Joined, Left, Full, Count, Down, Back };
    Kind kind = Kind::Joined;
    QString summary;
    QString body;
    // False in quiet hours: shown in the history and printed by the dump, but no desktop popup.
    bool forDesktop = true;
    // The server the summary names (empty when none is known) and the summary without it, for a
    // notification that tells several notices at once under one name.
    QString server = {};
    QString headline = {};
    // Summary and body on one line, " — " between them, for a text line of the dump or the history.
    [[nodiscard]] QString oneLine() const;
    friend bool operator==(const Notice&, const Notice&) = default;
};

struct AlertRuleEntry;

// The alert rules over a sequence of loads: loads in, notices out. The same for the window and
// the dump; it reads no clock and starts no timer, the owner says when each load was made.
//
// - `full` and each count rule tell once when they become true, again only after a good load
//   where they were false. The first good load only says how things stand: a server already full
//   when the watch begins is not news. Failed loads change nothing here; a load with no integer
//   limit leaves `full` as it stood.
// - `down` counts from the first failed load after a good one (or from the first load, when none
//   was good): once a load fails, or elapse() is called, that long after it, one notice; the next
//   good load then tells that the server is back. A server that recovers sooner costs nothing.
// - The names: one notice for those who joined and one for those who left, in the order given,
//   each name once.
class Alerts {
public:
    struct Load {
        QDateTime at;         // when the load was made
        QString server;       // the server's name as the roster gives it; empty when unknown
        bool ok = false;
        qint64 players = 0;   // rows of the load (ok only)
        std::optional<qint64> limit; // maxplayers when an integer (ok only)
        QStringList joined;   // since the last good load, as the live session reckons them
        QStringList left;
    };

    // `fallbackName` names the server in summaries until a load gives its own name (the roster
    // as the user named it, say).
    explicit Alerts(AlertRules rules, QString fallbackName = {});

    [[nodiscard]] std::vector<Notice> take(const Load& load);
    // Time passing without a load: a roster deleted and gone for good is one failed load, and the
    // down notice still has to come. The owner calls this at nextDeadline() (or more often).
    [[nodiscard]] std::vector<Notice> elapse(const QDateTime& now);
    // When elapse() would next have something to say; none while nothing is pending.
    [[nodiscard]] std::optional<QDateTime> nextDeadline() const;

    [[nodiscard]] const AlertRules& rules() const { return rules_; }
    // Drops one rule for the rest of the watch; the others keep what they know (a server counted
    // down stays down, a count that holds stays told).
    void removeRule(const AlertRuleEntry& entry);

private:
    [[nodiscard]] Notice notice(Notice::Kind kind, const QDateTime& at, const QString& headline, const QString& body = {}) const;
    [[nodiscard]] QStringList matching(const QStringList& names) const;
    void checkDown(const QDateTime& now, std::vector<Notice>& out);

    AlertRules rules_;
    std::vector<NamePattern> patterns_;
    QString server_;
    bool hadGood_ = false;
    std::optional<bool> full_;
    std::vector<bool> counts_;
    std::optional<QDateTime> failingSince_;
    bool downTold_ = false;
};

// One rule of a set as the user reads it where it can be removed: "plný server", "počet ≥ 50",
// "výpadek déle než 10 min", "hráč *Novák*". Quiet hours are no rule of their own.
struct AlertRuleEntry {
    enum class Kind { Full, Count, Down, Name };
    Kind kind = Kind::Full;
    CountRule count = {}; // Count only
    QString name = {};    // Name only: the pattern as given
    QString text = {};
    friend bool operator==(const AlertRuleEntry&, const AlertRuleEntry&) = default;
};
// The rules of the set in the order of the table above (full, counts as given, down, names).
[[nodiscard]] std::vector<AlertRuleEntry> ruleEntries(const AlertRules& rules);
// The set without the entry's rule (each count or name once, as the set holds it); unchanged when
// it holds no such rule.
[[nodiscard]] AlertRules withoutRule(AlertRules rules, const AlertRuleEntry& entry);
// Whether the set has any rule that makes a notice.
[[nodiscard]] bool anyRule(const AlertRules& rules);
// "1 h 30 min", "10 min", "45 s": a duration as the notices write it.
[[nodiscard]] QString durationText(std::chrono::seconds duration);

} // namespace follow
