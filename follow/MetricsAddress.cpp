/*
 * Splits the text into host and port as views, checks the port first, then lets QHostAddress read
 * the host and narrows what it accepts. The first check that fails returns its reason, so a text
 * with both parts wrong reports the port.
 */
#include "MetricsAddress.h"

namespace follow {
namespace {

std::variant<quint16, MetricsAddressError> parsePort(QStringView text)
{
    if (text.isEmpty())
        return MetricsAddressError{QStringLiteral("no port")};
    // Digits only: no sign, no space, no 0x; a length cap keeps the value from overflowing.
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return MetricsAddressError{QStringLiteral("the port is not a decimal number: \"%1\"").arg(text)};
    // 65536 passes the length cap and is stopped by its value; the length is tested first, so
    // toUInt only sees up to five digits.
    if (text.size() > 5 || text.toUInt() > 65535)
        return MetricsAddressError{QStringLiteral("the port is beyond 65535: %1").arg(text)};
    return static_cast<quint16>(text.toUInt());
}

} // namespace

std::variant<MetricsAddress, MetricsAddressError> parseMetricsAddress(const QString& text)
{
    QStringView host;
    QStringView port = text;
    bool bracketed = false;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return MetricsAddressError{QStringLiteral("an IPv6 address without its closing bracket")};
        // The length test comes first, so that the index after the bracket is never past the end.
        if (close + 1 >= text.size() || text[close + 1] != u':')
            return MetricsAddressError{QStringLiteral("no port after the bracketed address")};
        // In "[::1]:9464" the bracket closes at 4: the host is the 3 characters from 1, the port
        // starts at 6.
        host = QStringView(text).mid(1, close - 1);
        port = QStringView(text).mid(close + 2);
        bracketed = true;
    } else if (const qsizetype colon = text.lastIndexOf(u':'); colon >= 0) {
        host = QStringView(text).left(colon);
        port = QStringView(text).mid(colon + 1);
        if (host.isEmpty())
            return MetricsAddressError{QStringLiteral("no host before the colon")};
        // The split was at the last colon, so "::1:9464" leaves "::1" here, which is refused
        // rather than guessed at.
        if (host.contains(u':'))
            return MetricsAddressError{QStringLiteral("an IPv6 address goes in brackets: [%1]:PORT").arg(host)};
    }

    const auto parsedPort = parsePort(port);
    if (const auto* error = std::get_if<MetricsAddressError>(&parsedPort))
        return *error;
    MetricsAddress address{QHostAddress(QHostAddress::LocalHost), std::get<quint16>(parsedPort)};
    // A host still null means that no colon was found and the whole text was the port, which keeps
    // the loopback set above.
    if (host.isNull() && !bracketed)
        return address;
    if (!bracketed && host == u"localhost")
        return address;

    QHostAddress parsed;
    // QHostAddress takes "1.2" for 1.0.0.2 and a scope after %; a listening address is written out.
    const bool dotted = !bracketed && host.count(u'.') == 3;
    if (!parsed.setAddress(host.toString()) || host.contains(u'%')
        || (bracketed != (parsed.protocol() == QAbstractSocket::IPv6Protocol)) || (!bracketed && !dotted))
        return MetricsAddressError{QStringLiteral("not an IP address: \"%1\"").arg(host)};
    address.host = parsed;
    return address;
}

} // namespace follow
