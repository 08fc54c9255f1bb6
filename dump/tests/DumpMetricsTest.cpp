// vardello-dump --watch --metrics as Prometheus sees it: the exporter scraped over the loopback
// while the test changes the roster the dump watches.

#include "DumpRun.h"
#include "ListeningPort.h"
#include "RowName.h"
#include "ServerWrites.h"
#include "WatchedDump.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace dumptests {
namespace {

// Runs the dump as a child process on a temporary roster file and checks what it answers to a GET
// on its metrics port. The parameterized test walks one dump through three states, two players,
// three players and no file; the counters add up over that process, so the numbers expected in
// each state depend on the states before it. The lines the dump prints pace the test: each scrape
// follows a wait for output. A separate test occupies a port first and checks how the dump then
// exits.
std::string rosterOf(const std::vector<std::string>& names)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vardello>\n  <servername>Hvozd</servername>\n"
                      "  <owner>Ota</owner>\n  <maxplayers>32</maxplayers>\n  <players>\n    <playerscount>" +
                      std::to_string(names.size()) + "</playerscount>\n";
    // Names go in unescaped, so one holding & or < would make the XML malformed.
    for (const std::string& name : names)
        xml += "    <player><name>" + name +
               "</name><level>10</level><race>1</race><class>1</class><zone>Údolí</zone><map>0</map>"
               "<honor>5</honor></player>\n";
    return xml + "  </players>\n</vardello>\n";
}

// The body of GET /metrics, or none when it could not be had. The dump is another process, so
// the waits may block.
std::optional<std::string> scrape(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(kPatience))
        return std::nullopt;
    socket.write("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    // The request asks for Connection: close, so the server hanging up ends the loop; a wait that
    // runs out ends it too, with whatever came until then.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(kPatience))
        reply += socket.readAll();
    // Bytes that arrived together with the disconnect are still buffered when the loop ends.
    reply += socket.readAll();
    const qsizetype body = reply.indexOf("\r\n\r\n");
    if (!reply.startsWith("HTTP/1.1 200") || body < 0)
        return std::nullopt;
    // Skips the four bytes of the blank line that ends the headers.
    return reply.mid(body + 4).toStdString();
}

bool hasLine(const std::string& exposition, const std::string& line)
{
    // The newlines on both sides make it match whole lines: a sample ending in "} 3" is not found
    // in one ending in "} 32", and the first line can match as well.
    return ("\n" + exposition).find("\n" + line + "\n") != std::string::npos;
}

struct MetricsCase {
    const char* name;
    QStringList format;
    // GoogleTest finds this by argument-dependent lookup and shows the row's name in its messages.
    friend void PrintTo(const MetricsCase& c, std::ostream* out) { *out << c.name; }
};

class DumpMetrics : public ::testing::TestWithParam<MetricsCase> {};

TEST_P(DumpMetrics, ServeEachLoadOfTheWatch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("roster.xml"));
    testsupport::renameOver(path, QByteArray::fromStdString(rosterOf({"Alena", "Bohdan"})));
    // Any free port, which the kernel then names: one picked here could be taken before the dump binds it.
    WatchedDump dump(QStringList{"--watch", "--metrics", "0", "--metrics-players"} + GetParam().format + QStringList{path});
    const std::string roster = "roster=\"" + path.toStdString() + "\"";
    // Each record is printed after its load is counted in, so a scrape after it sees the load.
    ASSERT_TRUE(dump.waitForLines(1));
    const std::optional<quint16> listening = testsupport::waitForListeningPort(dump.process());
    ASSERT_TRUE(listening) << "the dump listens on no one port";
    const quint16 port = *listening;
    std::optional<std::string> metrics = scrape(port);
    ASSERT_TRUE(metrics);
    for (const std::string& line :
         {"vardello_up{" + roster + "} 1", "vardello_players{" + roster + "} 2",
          "vardello_players_reported{" + roster + "} 2", "vardello_player_limit{" + roster + "} 32",
          "vardello_player_online{" + roster + ",name=\"Alena\"} 1",
          "vardello_loads_total{" + roster + ",result=\"ok\"} 1"})
        EXPECT_TRUE(hasLine(*metrics, line)) << line << " not in\n" << *metrics;

    // Counted here because the first load's number of lines depends on the format.
    const std::size_t before = dump.lines().size();
    // Bohdan stays, Cyril and Dana come, Alena goes: two joins, one leave, three players. The two
    // players of the first load are not counted as joins.
    testsupport::renameOver(path, QByteArray::fromStdString(rosterOf({"Bohdan", "Cyril", "Dana"})));
    ASSERT_TRUE(dump.waitForLines(before + 1));
    ASSERT_TRUE(metrics = scrape(port));
    for (const std::string& line :
         {"vardello_players{" + roster + "} 3", "vardello_joins_total{" + roster + "} 2",
          "vardello_leaves_total{" + roster + "} 1", "vardello_player_online{" + roster + ",name=\"Dana\"} 1",
          "vardello_loads_total{" + roster + ",result=\"ok\"} 2"})
        EXPECT_TRUE(hasLine(*metrics, line)) << line << " not in\n" << *metrics;
    // The series of a player who left must be gone, not set to 0.
    EXPECT_EQ(metrics->find("name=\"Alena\""), std::string::npos) << *metrics;

    // Gone: down, with the last good load's players still counted.
    const std::size_t beforeFailure = dump.lines().size();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(dump.waitForLines(beforeFailure + 1));
    ASSERT_TRUE(metrics = scrape(port));
    // Failures have a counter of their own, so this one reads 1 after two good loads.
    for (const std::string& line : {"vardello_up{" + roster + "} 0", "vardello_players{" + roster + "} 3",
                                    "vardello_loads_total{" + roster + ",result=\"failed\"} 1"})
        EXPECT_TRUE(hasLine(*metrics, line)) << line << " not in\n" << *metrics;
}

INSTANTIATE_TEST_SUITE_P(Table, DumpMetrics,
                         ::testing::Values(MetricsCase{"text", {}}, MetricsCase{"json", {"--json"}}),
                         testsupport::nameOfRow);

TEST(DumpMetricsAddress, InUseIsOneLineAndExitOne)
{
    // Stays in scope, and so keeps listening, while the dump tries the same port.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const std::string port = std::to_string(taken.serverPort());
    const ProgramRun run = runDump({"--watch", "--metrics", port, VARDELLO_SAMPLE});
    EXPECT_EQ(run.exitStatus(), 1);
    EXPECT_EQ(run.out, "");
    // Only the start is compared; the reason that follows is left open.
    const std::string lead = "vardello-dump: cannot serve the metrics on " + port + ": ";
    EXPECT_TRUE(run.err.starts_with(lead)) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

} // namespace
} // namespace dumptests
