/*
 * Keeps a set of watched names and turns one reload's joined and left lists into a notice.
 * noticeFor() filters each list through watchedAmong(), then namesLine() writes it as a line,
 * cutting names with shortName(), so the text stays bounded however long the roster or a name is.
 * The two lists are handled apart, so a watched name in both appears on both lines.
 */
#include "WatchList.h"

#include <algorithm>

namespace follow {

namespace {

// A name as one short line: control characters and line or paragraph separators become spaces,
// and what passes the length is cut at a whole character, before an ellipsis.
QString shortName(const QString& name)
{
    QString shown;
    int characters = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Tested before a character is added, so a name of exactly 64 characters stays whole and
        // the ellipsis comes at the 65th.
        if (characters == WatchList::kNameLength) {
            shown += u'…';
            break;
        }
        const QChar c = name[i];
        // A surrogate pair is copied and counted as one character; a cut between its halves would
        // leave broken text.
        const bool pair = c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate();
        if (pair) {
            shown += c;
            shown += name[++i];
        } else if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                   c == QChar::ParagraphSeparator) {
            shown += u' ';
        } else {
            shown += c;
        }
        ++characters;
    }
    return shown;
}

} // namespace

QString namesLine(const QString& lead, const QStringList& names)
{
    QStringList shown;
    for (qsizetype i = 0; i < std::min<qsizetype>(names.size(), WatchList::kNamesShown); ++i)
        shown.push_back(shortName(names[i]));
    QString line = lead + shown.join(QStringLiteral(", "));
    // Of seven names, five are written and the line ends in " a 2 dalších".
    if (names.size() > WatchList::kNamesShown)
        line += QStringLiteral(" a %1 dalších").arg(names.size() - WatchList::kNamesShown);
    return line;
}

WatchList::WatchList(const QStringList& names)
{
    for (const QString& name : names)
        add(name);
}

void WatchList::add(const QString& name)
{
    names_.insert(name);
}

void WatchList::remove(const QString& name)
{
    names_.remove(name);
}

QStringList WatchList::names() const
{
    QStringList names(names_.cbegin(), names_.cend());
    names.sort();
    return names;
}

QStringList WatchList::watchedAmong(const QStringList& names) const
{
    QStringList watched;
    QSet<QString> named;
    for (const QString& name : names)
        if (contains(name) && !named.contains(name)) {
            named.insert(name);
            watched.push_back(name);
        }
    return watched;
}

std::optional<WatchList::Notice> WatchList::noticeFor(const QStringList& joined, const QStringList& left) const
{
    QStringList lines;
    if (const QStringList came = watchedAmong(joined); !came.isEmpty())
        lines.push_back(namesLine(QStringLiteral("Připojil se: "), came));
    if (const QStringList went = watchedAmong(left); !went.isEmpty())
        lines.push_back(namesLine(QStringLiteral("Odpojil se: "), went));
    if (lines.isEmpty())
        return std::nullopt;
    // Braced initializers run left to right, so the summary is off the list before the body is
    // joined; with one line the body is empty.
    return Notice{lines.takeFirst(), lines.join(u'\n')};
}

} // namespace follow
