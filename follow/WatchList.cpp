#include "WatchList.h"

namespace follow {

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

QStringList WatchList::watchedAmong(const QStringList& names) const
{
    QStringList watched;
    for (const QString& name : names)
        if (contains(name) && !watched.contains(name))
            watched.push_back(name);
    return watched;
}

std::optional<WatchList::Notice> WatchList::noticeFor(const QStringList& joined, const QStringList& left) const
{
    QStringList lines;
    if (const QStringList came = watchedAmong(joined); !came.isEmpty())
        lines.push_back(QStringLiteral("Připojil se: ") + came.join(QStringLiteral(", ")));
    if (const QStringList went = watchedAmong(left); !went.isEmpty())
        lines.push_back(QStringLiteral("Odpojil se: ") + went.join(QStringLiteral(", ")));
    if (lines.isEmpty())
        return std::nullopt;
    return Notice{lines.takeFirst(), lines.join(u'\n')};
}

} // namespace follow
