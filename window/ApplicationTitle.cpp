#include "ApplicationTitle.h"

QString applicationTitle(QStringView programPath)
{
    QStringView name = programPath.mid(programPath.lastIndexOf(u'/') + 1);
    if (const qsizetype point = name.indexOf(u'.'); point >= 0)
        name = name.left(point);
    if (name.isEmpty())
        return {};
    // The first letter may be a surrogate pair; it stays whole either way.
    const qsizetype firstLength = name.front().isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(firstLength).toString() + name.mid(firstLength).toString().toLower();
}
