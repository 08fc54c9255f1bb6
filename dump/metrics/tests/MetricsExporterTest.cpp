/*
 * Takes two rosters through the exporter over real HTTP: one scrape before any load, one after a
 * load is recorded for the second roster. The two replies are compared line by line, so the test
 * shows that record reaches the text being served without a new listen. The exporter has to listen
 * first, since the system picks the port that scrape connects to.
 */
#include "MetricsExporter.h"
#include "Promtool.h"
#include "ScrapeClient.h"

#include <gtest/gtest.h>

namespace dumpmetrics {
namespace {

// Opens a new connection on each call. No connection and no reply both give an empty body, in
// which the expected lines are then missing.
QByteArray scrape(quint16 port)
{
    ScrapeClient client;
    if (!client.connectTo(port))
        return {};
    client.send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    const auto reply = client.reply();
    return reply ? reply->body : QByteArray();
}

TEST(MetricsExporter, AScrapeSeesEachLoadAsItIsCountedIn)
{
    MetricsExporter exporter({"a.xml", "b.xml"}, {.players = true});
    ASSERT_TRUE(exporter.listen({QHostAddress(QHostAddress::LocalHost), 0})) << exporter.errorString().toStdString();

    const QByteArray before = scrape(exporter.port());
    EXPECT_TRUE(before.contains("vardello_up{roster=\"a.xml\"} 0\n")) << before.toStdString();
    EXPECT_TRUE(before.contains("vardello_up{roster=\"b.xml\"} 0\n")) << before.toStdString();

    LoadForMetrics load;
    load.ok = true;
    load.atMs = 5'000;
    load.names = {"Ota", "Ema"};
    load.joined = 2;
    // Index 1 is b.xml, the second name given to the constructor; a.xml has to stay at 0.
    exporter.record(1, load);
    // An index beyond the rosters given is nobody's load.
    exporter.record(2, load);

    const QByteArray after = scrape(exporter.port());
    EXPECT_TRUE(after.contains("vardello_up{roster=\"a.xml\"} 0\n")) << after.toStdString();
    EXPECT_TRUE(after.contains("vardello_up{roster=\"b.xml\"} 1\n")) << after.toStdString();
    EXPECT_TRUE(after.contains("vardello_players{roster=\"b.xml\"} 2\n")) << after.toStdString();
    EXPECT_TRUE(after.contains("vardello_player_online{roster=\"b.xml\",name=\"Ema\"} 1\n")) << after.toStdString();
    EXPECT_TRUE(after.contains("vardello_joins_total{roster=\"b.xml\"} 2\n")) << after.toStdString();
    EXPECT_EQ(exporter.rosters().size(), 2u);
    EXPECT_TRUE(promtoolAccepts({"check", "metrics"}, after.toStdString()));
}

} // namespace
} // namespace dumpmetrics
