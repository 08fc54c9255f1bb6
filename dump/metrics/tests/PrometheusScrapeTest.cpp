#include "ListeningPort.h"
#include "MetricsExposition.h"
#include "MetricsServer.h"
#include "ScratchDir.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace dumpmetrics {
namespace {

// Debian's Prometheus on the loopback, scraping one target every second and loading the example
// rules, with its data in a scratch folder; stopped with the test. Its web server takes any free
// port, which the kernel then names: it does not say which port it got.
class Prometheus {
public:
    Prometheus(const testsupport::ScratchDir& scratch, quint16 target)
    {
        const auto config = scratch / "prometheus.yml";
        std::ofstream(config) << "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                              << "rule_files:\n  - " << VARDELLO_PROMETHEUS_RULES << "\n"
                              << "scrape_configs:\n  - job_name: vardello\n    scrape_timeout: 1s\n"
                              << "    static_configs:\n      - targets: ['127.0.0.1:" << target << "']\n";
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral(VARDELLO_PROMETHEUS),
                       {QStringLiteral("--config.file=") + QString::fromStdString(config.string()),
                        QStringLiteral("--storage.tsdb.path=") + QString::fromStdString((scratch / "data").string()),
                        QStringLiteral("--web.listen-address=127.0.0.1:0"), QStringLiteral("--log.level=warn")});
        manager_.setProxy(QNetworkProxy::NoProxy);
    }
    Prometheus(const Prometheus&) = delete;
    Prometheus& operator=(const Prometheus&) = delete;
    ~Prometheus()
    {
        process_.terminate();
        if (!process_.waitForFinished(20'000))
            process_.kill();
        process_.waitForFinished();
    }

    // Whether it started and listens for queries.
    [[nodiscard]] bool started()
    {
        if (!process_.waitForStarted())
            return false;
        const std::optional<quint16> port = testsupport::waitForListeningPort(process_);
        port_ = port.value_or(0);
        return port.has_value();
    }
    [[nodiscard]] QString output() { return QString::fromUtf8(process_.readAll()); }

    // The instant vector of a query: each series' labels and value, empty while there is none.
    std::vector<std::pair<QJsonObject, QString>> query(const QString& promql)
    {
        QUrl url(QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(port_));
        QUrlQuery parameters;
        parameters.addQueryItem(QStringLiteral("query"), promql);
        url.setQuery(parameters);
        QNetworkReply* reply = manager_.get(QNetworkRequest(url));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        std::vector<std::pair<QJsonObject, QString>> series;
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        for (const QJsonValue item : answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toArray()) {
            const QJsonObject sample = item.toObject();
            series.emplace_back(sample.value(QStringLiteral("metric")).toObject(),
                                sample.value(QStringLiteral("value")).toArray().at(1).toString());
        }
        return series;
    }

    // Waits for a query to give one series of that value.
    [[nodiscard]] bool waitFor(const QString& promql, const QString& value)
    {
        return QTest::qWaitFor([&] {
            const auto series = query(promql);
            return series.size() == 1 && series.front().second == value;
        }, 60'000);
    }

private:
    QProcess process_;
    QNetworkAccessManager manager_;
    quint16 port_ = 0;
};

RosterMetrics roster(std::string name, std::int64_t players)
{
    RosterMetrics r;
    r.roster = std::move(name);
    r.up = true;
    r.players = players;
    r.playerLimit = 50;
    r.loadsOk = 1;
    return r;
}

TEST(PrometheusScrape, SeesTheCountsChangeAndReadsTheNamesBackAsGiven)
{
    testsupport::ScratchDir scratch;
    MetricsServer server;
    // A name that tries every escape, and one with a byte that isn't UTF-8.
    const std::string hostile = "a\"b\\c\nd}";
    std::vector<RosterMetrics> rosters{roster("hvozd.xml", 3), roster(hostile, 1), roster("caf\xe9.xml", 2)};
    server.setSnapshot(QByteArray::fromStdString(exposition(rosters)));
    ASSERT_TRUE(server.listen({QHostAddress(QHostAddress::LocalHost), 0})) << server.errorString().toStdString();

    Prometheus prometheus(scratch, server.port());
    ASSERT_TRUE(prometheus.started()) << "prometheus did not start listening: " << prometheus.output().toStdString();
    ASSERT_TRUE(prometheus.waitFor(QStringLiteral("vardello_players{roster=\"hvozd.xml\"}"), QStringLiteral("3")))
        << prometheus.output().toStdString();

    std::map<QString, QString> byRoster;
    for (const auto& [labels, value] : prometheus.query(QStringLiteral("vardello_players")))
        byRoster[labels.value(QStringLiteral("roster")).toString()] = value;
    EXPECT_EQ(byRoster[QString::fromStdString(hostile)], QStringLiteral("1"));
    EXPECT_EQ(byRoster[QStringLiteral("caf\\xe9.xml")], QStringLiteral("2"));
    EXPECT_EQ(byRoster.size(), 3u);

    rosters[0].players = 5;
    server.setSnapshot(QByteArray::fromStdString(exposition(rosters)));
    EXPECT_TRUE(prometheus.waitFor(QStringLiteral("vardello_players{roster=\"hvozd.xml\"}"), QStringLiteral("5")));
    // The example rules are loaded and computed over what was scraped.
    EXPECT_TRUE(prometheus.waitFor(QStringLiteral("vardello:players:sum"), QStringLiteral("8")));
    EXPECT_TRUE(prometheus.waitFor(QStringLiteral("up{job=\"vardello\"}"), QStringLiteral("1")));
}

} // namespace
} // namespace dumpmetrics
