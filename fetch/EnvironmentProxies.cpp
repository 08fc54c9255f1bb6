/*
 * Chooses the proxy for each Qt network request from the proxy variables, which are read once at
 * construction. A request goes direct when its scheme has no setting or its host is bypassed;
 * otherwise the setting is parsed into a proxy.
 */
#include "EnvironmentProxies.h"

#include <QHostAddress>
#include <QUrl>

namespace fetch {

namespace {

QNetworkProxy proxyFrom(const QString& setting)
{
    // "proxy:3128" is as common as "http://proxy:3128".
    const QUrl url = QUrl::fromUserInput(setting);
    // A setting that can't be parsed into a host means a direct connection, not an error.
    if (!url.isValid() || url.host().isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const bool socks = url.scheme().startsWith(u"socks", Qt::CaseInsensitive);
    QNetworkProxy proxy(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy, url.host(),
                        static_cast<quint16>(url.port(socks ? 1080 : 8080)));
    proxy.setUser(url.userName());
    proxy.setPassword(url.password());
    return proxy;
}

bool isLoopback(const QString& host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

// The lowercase names win whenever they are set, even to an empty value; the uppercase ones are
// only a fallback. For http only the lowercase name is read.
EnvironmentProxies::EnvironmentProxies(QProcessEnvironment environment)
    : http_(environment.value(QStringLiteral("http_proxy"))),
      https_(environment.value(QStringLiteral("https_proxy"), environment.value(QStringLiteral("HTTPS_PROXY"))))
{
    const QString noProxy =
        environment.value(QStringLiteral("no_proxy"), environment.value(QStringLiteral("NO_PROXY")));
    for (const QString& entry : noProxy.split(u',', Qt::SkipEmptyParts)) {
        QString host = entry.trimmed().toLower();
        // ".example.org" and "example.org" both mean the domain and all below it.
        while (host.startsWith(u'.'))
            host.remove(0, 1);
        if (!host.isEmpty())
            noProxy_.append(host);
    }
}

bool EnvironmentProxies::bypassed(const QString& host) const
{
    if (isLoopback(host))
        return true;
    const QString name = host.toLower();
    for (const QString& entry : noProxy_) {
        // The dot put before the entry keeps matches to whole labels: "example.org" covers
        // "api.example.org" but not "myexample.org".
        if (entry == u"*" || name == entry || name.endsWith(u'.' + entry))
            return true;
    }
    return false;
}

QList<QNetworkProxy> EnvironmentProxies::queryProxy(const QNetworkProxyQuery& query)
{
    const QUrl url = query.url();
    // Every scheme other than https uses the http setting.
    const QString& setting = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? https_ : http_;
    if (setting.isEmpty() || bypassed(url.host()))
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    return {proxyFrom(setting)};
}

} // namespace fetch
