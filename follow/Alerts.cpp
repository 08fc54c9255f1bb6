#include "Alerts.h"

#include "WatchList.h"

#include <algorithm>
#include <limits>

namespace follow {
namespace {

// Two decimal digits at `at`, at most `max`; -1 when they aren't.
int twoDigits(QStringView text, qsizetype at, int max)
{
    if (text.size() < at + 2)
        return -1;
    const QChar tens = text[at];
    const QChar ones = text[at + 1];
    if (tens < u'0' || tens > u'9' || ones < u'0' || ones > u'9')
        return -1;
    const int value = (tens.unicode() - u'0') * 10 + (ones.unicode() - u'0');
    return value <= max ? value : -1;
}

std::optional<QTime> parseClock(QStringView text)
{
    if (text.size() != 5 || text[2] != u':')
        return std::nullopt;
    const int hours = twoDigits(text, 0, 23);
    const int minutes = twoDigits(text, 3, 59);
    if (hours < 0 || minutes < 0)
        return std::nullopt;
    return QTime(hours, minutes);
}

// A decimal count of at most 18 digits, so that it fits; none for anything else.
std::optional<qint64> parseCount(QStringView text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// One character of a compiled glob.
struct GlobToken {
    enum class Kind { Literal, AnyOne, AnyRun, Set };
    Kind kind = Kind::Literal;
    uint literal = 0;
    std::vector<std::pair<uint, uint>> ranges; // Set: inclusive code point ranges
    bool negated = false;

    [[nodiscard]] static GlobToken of(Kind kind, uint literal = 0)
    {
        GlobToken token;
        token.kind = kind;
        token.literal = literal;
        return token;
    }

    [[nodiscard]] bool matches(uint c) const
    {
        switch (kind) {
        case Kind::Literal:
            return c == literal;
        case Kind::AnyOne:
            return true;
        case Kind::Set: {
            bool in = false;
            for (const auto& [low, high] : ranges)
                in = in || (c >= low && c <= high);
            return in != negated;
        }
        case Kind::AnyRun:
            break;
        }
        return false;
    }
};

std::vector<GlobToken> compileGlob(const QList<uint>& pattern)
{
    std::vector<GlobToken> tokens;
    const qsizetype size = pattern.size();
    for (qsizetype i = 0; i < size; ++i) {
        const uint c = pattern[i];
        if (c == '*') {
            // Runs of stars are one: the matcher's backtracking stays linear in them.
            if (tokens.empty() || tokens.back().kind != GlobToken::Kind::AnyRun)
                tokens.push_back(GlobToken::of(GlobToken::Kind::AnyRun));
        } else if (c == '?') {
            tokens.push_back(GlobToken::of(GlobToken::Kind::AnyOne));
        } else if (c == '\\' && i + 1 < size) {
            tokens.push_back(GlobToken::of(GlobToken::Kind::Literal, pattern[++i]));
        } else if (c == '[') {
            GlobToken set = GlobToken::of(GlobToken::Kind::Set);
            qsizetype j = i + 1;
            if (j < size && (pattern[j] == '!' || pattern[j] == '^')) {
                set.negated = true;
                ++j;
            }
            // A ']' right after the opening (and its negation) is a member, as in fnmatch.
            const qsizetype first = j;
            bool closed = false;
            for (; j < size; ++j) {
                if (pattern[j] == ']' && j > first) {
                    closed = true;
                    break;
                }
                uint low = pattern[j];
                if (low == '\\' && j + 1 < size)
                    low = pattern[++j];
                uint high = low;
                if (j + 2 < size && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
                    high = pattern[j + 2];
                    if (high == '\\' && j + 3 < size)
                        high = pattern[++j + 2];
                    j += 2;
                }
                set.ranges.emplace_back(low, high);
            }
            if (!closed) {
                tokens.push_back(GlobToken::of(GlobToken::Kind::Literal, c));
                continue;
            }
            tokens.push_back(std::move(set));
            i = j;
        } else {
            tokens.push_back(GlobToken::of(GlobToken::Kind::Literal, c));
        }
    }
    return tokens;
}

bool globMatches(const std::vector<GlobToken>& tokens, const QList<uint>& name)
{
    std::size_t p = 0;
    qsizetype n = 0;
    std::optional<std::size_t> star;
    qsizetype starAt = 0;
    while (n < name.size()) {
        if (p < tokens.size() && tokens[p].kind == GlobToken::Kind::AnyRun) {
            star = p++;
            starAt = n;
        } else if (p < tokens.size() && tokens[p].matches(name[n])) {
            ++p;
            ++n;
        } else if (star) {
            p = *star + 1;
            n = ++starAt;
        } else {
            return false;
        }
    }
    while (p < tokens.size() && tokens[p].kind == GlobToken::Kind::AnyRun)
        ++p;
    return p == tokens.size();
}

QList<uint> codePoints(const QString& text, Qt::CaseSensitivity sensitivity)
{
    return (sensitivity == Qt::CaseInsensitive ? text.toCaseFolded() : text).toUcs4();
}

} // namespace

QString durationText(std::chrono::seconds duration)
{
    qint64 left = duration.count();
    QStringList parts;
    for (const auto& [size, unit] : {std::pair<qint64, const char*>{86400, "d"}, {3600, "h"}, {60, "min"}, {1, "s"}}) {
        if (left >= size) {
            parts.push_back(QString::number(left / size) + u' ' + QLatin1String(unit));
            left %= size;
        }
    }
    return parts.isEmpty() ? QStringLiteral("0 s") : parts.join(u' ');
}

bool QuietHours::contains(QTime time) const
{
    if (from < to)
        return time >= from && time < to;
    return time >= from || time < to;
}

std::optional<QuietHours> parseQuietHours(QStringView text)
{
    if (text.size() != 11 || text[5] != u'-')
        return std::nullopt;
    const auto from = parseClock(text.left(5));
    const auto to = parseClock(text.mid(6));
    if (!from || !to || *from == *to)
        return std::nullopt;
    return QuietHours{*from, *to};
}

bool CountRule::holds(qint64 count) const
{
    switch (op) {
    case Op::AtLeast:
        return count >= value;
    case Op::Above:
        return count > value;
    case Op::AtMost:
        return count <= value;
    case Op::Below:
        return count < value;
    case Op::Equal:
        return count == value;
    }
    return false;
}

QString CountRule::text() const
{
    static const char16_t* const ops[] = {u"≥", u">", u"≤", u"<", u"="};
    return QString::fromUtf16(ops[static_cast<int>(op)]) + u' ' + QString::number(value);
}

std::optional<CountRule> parseCountRule(QStringView text)
{
    static const std::pair<const char16_t*, CountRule::Op> ops[] = {
        {u">=", CountRule::Op::AtLeast}, {u"<=", CountRule::Op::AtMost}, {u"==", CountRule::Op::Equal},
        {u">", CountRule::Op::Above},    {u"<", CountRule::Op::Below}};
    for (const auto& [spelling, op] : ops) {
        const QStringView prefix(spelling);
        if (!text.startsWith(prefix))
            continue;
        QStringView rest = text.mid(prefix.size());
        while (rest.startsWith(u' '))
            rest = rest.mid(1);
        const auto value = parseCount(rest);
        if (!value)
            return std::nullopt;
        return CountRule{op, *value};
    }
    return std::nullopt;
}

std::optional<std::chrono::seconds> parseDuration(QStringView text)
{
    static const std::pair<char16_t, qint64> units[] = {{u'd', 86400}, {u'h', 3600}, {u'm', 60}, {u's', 1}};
    qint64 total = 0;
    std::size_t nextUnit = 0;
    qsizetype i = 0;
    if (text.isEmpty())
        return std::nullopt;
    while (i < text.size()) {
        const qsizetype start = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        const auto number = parseCount(text.mid(start, i - start));
        if (!number || i == text.size() || *number > 1'000'000)
            return std::nullopt;
        std::size_t unit = nextUnit;
        while (unit < std::size(units) && units[unit].first != text[i])
            ++unit;
        if (unit == std::size(units))
            return std::nullopt;
        total += *number * units[unit].second;
        nextUnit = unit + 1;
        ++i;
    }
    if (total == 0)
        return std::nullopt;
    return std::chrono::seconds(total);
}

NamePattern::NamePattern(const QString& pattern, Qt::CaseSensitivity sensitivity)
    : pattern_(pattern), sensitivity_(sensitivity), folded_(codePoints(pattern, sensitivity))
{
}

bool NamePattern::matches(const QString& name) const
{
    return globMatches(compileGlob(folded_), codePoints(name, sensitivity_));
}

QString Notice::oneLine() const
{
    return body.isEmpty() ? summary : summary + QStringLiteral(" — ") + body;
}

Alerts::Alerts(AlertRules rules, QString fallbackName) : rules_(std::move(rules)), server_(std::move(fallbackName))
{
    const auto sensitivity = rules_.ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (const QString& name : rules_.names)
        patterns_.emplace_back(name, sensitivity);
    counts_.assign(rules_.counts.size(), false);
}

Notice Alerts::notice(Notice::Kind kind, const QDateTime& at, const QString& headline, const QString& body) const
{
    const bool quiet = rules_.quietHours && rules_.quietHours->contains(at.toLocalTime().time());
    const QString summary = server_.isEmpty() ? headline : server_ + QStringLiteral(": ") + headline;
    return Notice{kind, summary, body, !quiet, server_, headline};
}

QStringList Alerts::matching(const QStringList& names) const
{
    QStringList matched;
    for (const QString& name : names) {
        if (matched.contains(name))
            continue;
        for (const NamePattern& pattern : patterns_) {
            if (pattern.matches(name)) {
                matched.push_back(name);
                break;
            }
        }
    }
    return matched;
}

void Alerts::checkDown(const QDateTime& now, std::vector<Notice>& out)
{
    if (!rules_.down || !failingSince_ || downTold_)
        return;
    const auto failing = std::chrono::milliseconds(failingSince_->msecsTo(now));
    if (failing < *rules_.down)
        return;
    downTold_ = true;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*rules_.down);
    out.push_back(notice(Notice::Kind::Down, now, QStringLiteral("Server je nedostupný"),
                         QStringLiteral("Soupisku se nedaří načíst od %1 (déle než %2)")
                             .arg(failingSince_->toLocalTime().toString(QStringLiteral("HH:mm:ss")),
                                  durationText(seconds))));
}

std::vector<Notice> Alerts::take(const Load& load)
{
    std::vector<Notice> out;
    if (!load.ok) {
        if (!failingSince_)
            failingSince_ = load.at;
        checkDown(load.at, out);
        return out;
    }

    if (!load.server.isEmpty())
        server_ = load.server;
    if (downTold_) {
        const auto outage = std::chrono::seconds(failingSince_->secsTo(load.at));
        out.push_back(notice(Notice::Kind::Back, load.at, QStringLiteral("Server je znovu dostupný"),
                             QStringLiteral("Výpadek trval %1").arg(durationText(outage))));
    }
    failingSince_.reset();
    downTold_ = false;

    const bool first = !hadGood_;
    hadGood_ = true;
    if (const QStringList came = matching(load.joined); !came.isEmpty())
        out.push_back(notice(Notice::Kind::Joined, load.at,
                             namesLine(QStringLiteral("Připojení hráči: "), came)));
    if (const QStringList went = matching(load.left); !went.isEmpty())
        out.push_back(notice(Notice::Kind::Left, load.at,
                             namesLine(QStringLiteral("Odpojení hráči: "), went)));

    if (rules_.full && load.limit) {
        const bool full = *load.limit > 0 && load.players >= *load.limit;
        if (full && full_ == false)
            out.push_back(notice(Notice::Kind::Full, load.at, QStringLiteral("Server je plný"),
                                 QStringLiteral("Hráčů: %1 z %2").arg(load.players).arg(*load.limit)));
        full_ = full;
    }
    for (std::size_t i = 0; i < rules_.counts.size(); ++i) {
        const CountRule& rule = rules_.counts[i];
        const bool holds = rule.holds(load.players);
        if (holds && !counts_[i] && !first) {
            const QString headline = load.players == 0 ? QStringLiteral("Server je prázdný")
                                                       : QStringLiteral("Hráčů je teď %1").arg(load.players);
            out.push_back(notice(Notice::Kind::Count, load.at, headline,
                                 QStringLiteral("Upozornění při počtu hráčů %1").arg(rule.text())));
        }
        counts_[i] = holds;
    }
    return out;
}

void Alerts::removeRule(const AlertRuleEntry& entry)
{
    switch (entry.kind) {
    case AlertRuleEntry::Kind::Full:
        rules_.full = false;
        full_.reset();
        break;
    case AlertRuleEntry::Kind::Count:
        if (const auto at = std::find(rules_.counts.begin(), rules_.counts.end(), entry.count);
            at != rules_.counts.end()) {
            counts_.erase(counts_.begin() + (at - rules_.counts.begin()));
            rules_.counts.erase(at);
        }
        break;
    case AlertRuleEntry::Kind::Down:
        rules_.down.reset();
        downTold_ = false;
        break;
    case AlertRuleEntry::Kind::Name:
        if (const auto at = std::find(rules_.names.begin(), rules_.names.end(), entry.name);
            at != rules_.names.end()) {
            patterns_.erase(patterns_.begin() + (at - rules_.names.begin()));
            rules_.names.erase(at);
        }
        break;
    }
}

std::vector<AlertRuleEntry> ruleEntries(const AlertRules& rules)
{
    std::vector<AlertRuleEntry> entries;
    if (rules.full)
        entries.push_back({AlertRuleEntry::Kind::Full, {}, {}, QStringLiteral("plný server")});
    for (const CountRule& count : rules.counts)
        entries.push_back({AlertRuleEntry::Kind::Count, count, {}, QStringLiteral("počet ") + count.text()});
    if (rules.down)
        entries.push_back(
            {AlertRuleEntry::Kind::Down, {}, {},
             QStringLiteral("výpadek déle než ") +
                 durationText(std::chrono::duration_cast<std::chrono::seconds>(*rules.down))});
    for (const QString& name : rules.names)
        entries.push_back({AlertRuleEntry::Kind::Name, {}, name, namesLine(QStringLiteral("hráč "), {name})});
    return entries;
}

AlertRules withoutRule(AlertRules rules, const AlertRuleEntry& entry)
{
    switch (entry.kind) {
    case AlertRuleEntry::Kind::Full:
        rules.full = false;
        break;
    case AlertRuleEntry::Kind::Count:
        if (const auto at = std::find(rules.counts.begin(), rules.counts.end(), entry.count); at != rules.counts.end())
            rules.counts.erase(at);
        break;
    case AlertRuleEntry::Kind::Down:
        rules.down.reset();
        break;
    case AlertRuleEntry::Kind::Name:
        if (const auto at = std::find(rules.names.begin(), rules.names.end(), entry.name); at != rules.names.end())
            rules.names.erase(at);
        break;
    }
    return rules;
}

bool anyRule(const AlertRules& rules)
{
    return rules.full || !rules.counts.empty() || rules.down || !rules.names.empty();
}

std::vector<Notice> Alerts::elapse(const QDateTime& now)
{
    std::vector<Notice> out;
    checkDown(now, out);
    return out;
}

std::optional<QDateTime> Alerts::nextDeadline() const
{
    if (!rules_.down || !failingSince_ || downTold_)
        return std::nullopt;
    return failingSince_->addMSecs(rules_.down->count());
}

} // namespace follow
