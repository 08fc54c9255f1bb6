#include "RosterAddress.h"

#include <QFile>

namespace fetch {

namespace {

RosterAddress refused(const QString& why)
{
    RosterAddress address;
    address.kind = RosterAddress::Kind::Refused;
    address.reason = why;
    return address;
}

// RFC 3986: a letter, then letters, digits, "+", "-" and ".".
bool isScheme(QStringView text)
{
    if (text.isEmpty() || !(text[0].isLetter() && text[0].unicode() < 0x80))
        return false;
    for (QChar c : text) {
        const bool ascii = c.unicode() < 0x80;
        if (!ascii || !(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.'))
            return false;
    }
    return true;
}

// The part between "//" and the path, as written: QUrl forgets an empty user name ("http://@host"),
// and an address that carries one is refused all the same.
QStringView authorityOf(QStringView text)
{
    const qsizetype start = text.indexOf(u"//");
    if (start < 0)
        return {};
    QStringView rest = text.mid(start + 2);
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
        ++end;
    return rest.first(end);
}

RosterAddress webAddress(const QString& text, const QUrl& url)
{
    if (authorityOf(text).contains(u'@') || !url.userInfo().isEmpty())
        return refused(QStringLiteral("an address with a user name or password in it is not opened"));
    if (!url.isValid() || url.host().isEmpty())
        return refused(QStringLiteral("not a valid web address"));
    RosterAddress address;
    address.kind = RosterAddress::Kind::Web;
    address.url = url;
    return address;
}

RosterAddress localFile(const QUrl& url)
{
    if (!url.isValid() || !url.isLocalFile())
        return refused(QStringLiteral("not a valid file: address"));
    // QUrl keeps a host such as file://server/share/roster.xml in the path it returns; that is
    // another machine's file, not one of ours.
    if (!url.host().isEmpty() && url.host().compare(u"localhost", Qt::CaseInsensitive) != 0)
        return refused(QStringLiteral("a file: address on another machine is not opened"));
    RosterAddress address;
    address.fileName = QUrl(url.adjusted(QUrl::RemoveAuthority)).toLocalFile();
    address.localName = QFile::encodeName(address.fileName);
    return address;
}

RosterAddress byScheme(const QString& text, const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return webAddress(text, url);
    if (scheme == u"file")
        return localFile(url);
    return refused(QStringLiteral("only http, https and file: addresses are opened, not %1:").arg(scheme));
}

} // namespace

RosterAddress RosterAddress::parse(const QString& text)
{
    const qsizetype colon = text.indexOf(u':');
    const QStringView scheme = QStringView(text).first(std::max<qsizetype>(colon, 0));
    const bool fileScheme = scheme.compare(u"file", Qt::CaseInsensitive) == 0;
    if (colon < 0 || !isScheme(scheme) || (!fileScheme && !QStringView(text).mid(colon + 1).startsWith(u"//"))) {
        RosterAddress address;
        address.fileName = text;
        address.localName = QFile::encodeName(text);
        return address;
    }
    return byScheme(text, QUrl(text, QUrl::StrictMode));
}

RosterAddress RosterAddress::ofName(const QByteArray& name)
{
    RosterAddress address = parse(QFile::decodeName(name));
    // Bytes that are no valid UTF-8 don't survive the trip through text; a plain name keeps its own.
    if (address.kind == Kind::FileName && address.fileName == QFile::decodeName(name))
        address.localName = name;
    return address;
}

RosterAddress RosterAddress::fromUrl(const QUrl& url)
{
    return byScheme(url.toString(QUrl::FullyEncoded), url);
}

} // namespace fetch
