#pragma once

#include <QNetworkProxyFactory>
#include <QProcessEnvironment>

namespace fetch {

// Proxies as curl and wget take them from the environment: https_proxy for https, http_proxy
// for http (lower case only; a CGI server sets HTTP_PROXY from a request's header, so upper case
// is read for https alone), and no_proxy, a comma-separated list of host names or domain
// suffixes, "*" for all. The loopback is always reached directly.
class EnvironmentProxies : public QNetworkProxyFactory {
public:
    explicit EnvironmentProxies(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

    [[nodiscard]] QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;

private:
    [[nodiscard]] bool bypassed(const QString& host) const;

    QString http_;
    QString https_;
    QStringList noProxy_;
};

} // namespace fetch
