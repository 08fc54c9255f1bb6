// Which proxy, if any, a request goes through for a given environment.

#include "EnvironmentProxies.h"
#include "RowName.h"

#include <QNetworkProxyQuery>
#include <QUrl>

#include <gtest/gtest.h>

#include <ostream>

namespace fetch {
namespace {

// Checks the choice of proxy without sending any request: each row builds an environment of its
// own, hands it to an EnvironmentProxies, and asks for the proxy of one URL. The answer is reduced
// to a short text and compared with the row's expectation. Because the variables travel in a
// QProcessEnvironment, the rows neither read nor change those of the test process and can run in
// any order.
struct ProxyCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> environment;
    const char* url;
    // "" for a direct connection, else "host:port".
    const char* proxy;
    friend void PrintTo(const ProxyCase& c, std::ostream* out) { *out << c.name; }
};

class ProxyChoice : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyChoice, FollowsTheEnvironment)
{
    QProcessEnvironment environment;
    for (const auto& [name, value] : GetParam().environment)
        environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    EnvironmentProxies proxies(environment);
    // The URL carries both things the rows vary besides the variables: the scheme, which selects
    // http_proxy or https_proxy, and the host, which no_proxy and the loopback rule look at.
    const QList<QNetworkProxy> chosen = proxies.queryProxy(QNetworkProxyQuery(QUrl(QString::fromLatin1(GetParam().url))));
    ASSERT_EQ(chosen.size(), 1);
    const QNetworkProxy& proxy = chosen.front();
    // A direct connection has to be mapped by its type, since joining its empty host and port
    // would give a text with a colon in it and not the empty one the rows use.
    const std::string shown =
        proxy.type() == QNetworkProxy::NoProxy ? "" : QStringLiteral("%1:%2").arg(proxy.hostName()).arg(proxy.port()).toStdString();
    EXPECT_EQ(shown, GetParam().proxy);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProxyChoice,
    ::testing::Values(
        ProxyCase{"nothing set", {}, "https://example.org/r.xml", ""},
        ProxyCase{"http proxy for http", {{"http_proxy", "http://proxy:3128"}}, "http://example.org/", "proxy:3128"},
        ProxyCase{"http proxy is not for https", {{"http_proxy", "http://proxy:3128"}}, "https://example.org/", ""},
        ProxyCase{"https proxy for https", {{"https_proxy", "proxy:8443"}}, "https://example.org/", "proxy:8443"},
        ProxyCase{"upper-case HTTPS_PROXY", {{"HTTPS_PROXY", "http://proxy:1"}}, "https://example.org/", "proxy:1"},
        ProxyCase{"upper-case HTTP_PROXY ignored", {{"HTTP_PROXY", "http://proxy:1"}}, "http://example.org/", ""},
        ProxyCase{"port defaults to 8080", {{"http_proxy", "http://proxy"}}, "http://example.org/", "proxy:8080"},
        ProxyCase{"no_proxy domain", {{"http_proxy", "proxy:1"}, {"no_proxy", "other.net, example.org"}},
                  "http://www.example.org/", ""},
        ProxyCase{"no_proxy with a leading dot", {{"http_proxy", "proxy:1"}, {"no_proxy", ".example.org"}},
                  "http://example.org/", ""},
        ProxyCase{"no_proxy suffix is not a substring", {{"http_proxy", "proxy:1"}, {"no_proxy", "ample.org"}},
                  "http://example.org/", "proxy:1"},
        ProxyCase{"no_proxy star", {{"http_proxy", "proxy:1"}, {"NO_PROXY", "*"}}, "http://example.org/", ""},
        ProxyCase{"loopback always direct", {{"http_proxy", "proxy:1"}}, "http://127.0.0.1:8080/", ""},
        ProxyCase{"localhost always direct", {{"https_proxy", "proxy:1"}}, "https://localhost/", ""}),
    testsupport::nameOfRow);

} // namespace
} // namespace fetch
