/*
 * Drives the metrics HTTP server through real loopback connections and checks what a client gets
 * back: status, headers, body, or a close without a reply. Most tests start a server with a fixed
 * snapshot, connect one or more clients and compare the bytes received with that snapshot. The
 * rest tighten the limits on time, request size and connections, and check that a client over a
 * limit is dropped while others are still served. Connection counts are polled, because the server
 * sees a connect or close later than the client does.
 */
#include "MetricsExposition.h"
#include "MetricsServer.h"
#include "RowName.h"
#include "ScrapeClient.h"

#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace dumpmetrics {
namespace {

using follow::MetricsAddress;

using namespace std::chrono_literals;

const QByteArray snapshot = "# HELP vardello_up Whether the last load succeeded.\n"
                            "# TYPE vardello_up gauge\n"
                            "vardello_up{roster=\"roster.xml\"} 1\n";

// A server on an ephemeral loopback port, serving `snapshot`.
std::unique_ptr<MetricsServer> serving(MetricsServer::Limits limits = {})
{
    auto server = std::make_unique<MetricsServer>(limits);
    server->setSnapshot(snapshot);
    // ADD_FAILURE because the ASSERT macros need a function that returns void. The server is
    // returned even so, and the test then fails when it tries to connect.
    if (!server->listen({QHostAddress(QHostAddress::LocalHost), 0}))
        ADD_FAILURE() << "listen: " << server->errorString().toStdString();
    return server;
}

struct RequestCase {
    const char* name;
    // Method and path alone; the test adds the HTTP version.
    const char* request; // sent with "Connection: close" and the end of the headers
    int status;
    bool head;
    const char* allow; // the Allow header expected, or nullptr for none
    friend void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.name; }
};

class MetricsRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(MetricsRequest, IsAnsweredByPathAndMethod)
{
    const RequestCase& c = GetParam();
    const auto server = serving();
    ScrapeClient client;
    ASSERT_TRUE(client.connectTo(server->port()));
    client.send(QByteArray(c.request) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    // A HEAD reply states the length of a body that is never sent, so the client has to be told
    // not to wait for one.
    const auto reply = client.reply(c.head);
    ASSERT_TRUE(reply) << "no reply; received: " << client.received().toStdString();
    EXPECT_EQ(reply->status, c.status);
    if (c.status == 200) {
        EXPECT_EQ(reply->headers.value("content-type"), QByteArray(expositionContentType.data()));
        // Holds for HEAD as well: the length is that of the body a GET would have had.
        EXPECT_EQ(reply->headers.value("content-length").toLongLong(), snapshot.size());
        EXPECT_EQ(reply->body, c.head ? QByteArray() : snapshot);
    }
    // A header that wasn't sent reads as an empty value, so a row with nullptr fails if an Allow
    // header with content turns up.
    EXPECT_EQ(reply->headers.value("allow"), QByteArray(c.allow ? c.allow : ""));
    // "Connection: close" is honoured, and a HEAD's reply ends with its headers.
    ASSERT_TRUE(client.waitClosed());
    EXPECT_TRUE(client.received().isEmpty()) << client.received().toStdString();
}

// The path is judged before the method: POST of /metrics gives 405 with the methods allowed, while
// POST of /other gives 404 and no Allow. A query is cut off before the path is compared, and what
// remains has to match exactly, in case and to the last slash.
INSTANTIATE_TEST_SUITE_P(
    Table, MetricsRequest,
    ::testing::Values(RequestCase{"GET of the metrics", "GET /metrics", 200, false, nullptr},
                      RequestCase{"a query is ignored", "GET /metrics?name=x", 200, false, nullptr},
                      RequestCase{"HEAD says the length and sends no body", "HEAD /metrics", 200, true, nullptr},
                      RequestCase{"the root is not found", "GET /", 404, false, nullptr},
                      RequestCase{"a trailing slash is another path", "GET /metrics/", 404, false, nullptr},
                      RequestCase{"a longer name is another path", "GET /metricsx", 404, false, nullptr},
                      RequestCase{"case counts in the path", "GET /Metrics", 404, false, nullptr},
                      RequestCase{"HEAD of another path", "HEAD /x", 404, true, nullptr},
                      RequestCase{"POST of the metrics", "POST /metrics", 405, false, "GET, HEAD"},
                      RequestCase{"PUT of the metrics", "PUT /metrics", 405, false, "GET, HEAD"},
                      RequestCase{"DELETE of the metrics", "DELETE /metrics", 405, false, "GET, HEAD"},
                      RequestCase{"OPTIONS of the metrics", "OPTIONS /metrics", 405, false, "GET, HEAD"},
                      RequestCase{"POST of another path is not found", "POST /other", 404, false, nullptr}),
    testsupport::nameOfRow);

TEST(MetricsServer, ScrapesGetTheLatestSnapshotOnAKeptConnection)
{
    const auto server = serving();
    ScrapeClient client;
    ASSERT_TRUE(client.connectTo(server->port()));
    // Without "Connection: close", HTTP/1.1 keeps the connection open. The second request below
    // goes over the same one, so the snapshot has to be looked up for each request, not once for
    // each connection.
    client.send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    const auto first = client.reply();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body, snapshot);

    const QByteArray next = snapshot + "vardello_up{roster=\"other.xml\"} 0\n";
    server->setSnapshot(next);
    client.send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    const auto second = client.reply();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->body, next);
}

TEST(MetricsServer, SilentClientsAreDroppedAtTheTimeoutWhileOthersAreAnswered)
{
    // Long enough for the scraper's whole exchange on a loaded machine, short for a test.
    const auto server = serving({.requestTimeout = 1s, .requestBytes = 16 * 1024, .connections = 16});
    std::vector<std::unique_ptr<ScrapeClient>> silent;
    // These connect before the scraper and send nothing. A server that dealt with one connection
    // at a time would be stuck on the first of them. With the scraper there are six connections,
    // well under the limit of 16.
    for (int i = 0; i < 5; ++i) {
        silent.push_back(std::make_unique<ScrapeClient>());
        ASSERT_TRUE(silent.back()->connectTo(server->port()));
    }
    ScrapeClient scraper;
    ASSERT_TRUE(scraper.connectTo(server->port()));
    scraper.send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    const auto reply = scraper.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);

    for (const auto& client : silent) {
        EXPECT_TRUE(client->waitClosed());
        // A silent client gets a plain close, not an error reply.
        EXPECT_TRUE(client->received().isEmpty());
    }
    // The client can see the close before the server has taken the connection off its count, so
    // the count is polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->openConnections() == 0; }, 10'000))
        << server->openConnections() << " still open";
}

TEST(MetricsServer, AClientTricklingItsRequestIsDroppedBeforeItEnds)
{
    const auto server = serving({.requestTimeout = 1s, .requestBytes = 16 * 1024, .connections = 16});
    ScrapeClient client;
    ASSERT_TRUE(client.connectTo(server->port()));
    // Each byte comes well within the timeout of the one before; the whole would take 8 s.
    const QByteArray request = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: slow\r\n\r\n";
    qsizetype sent = 0;
    QTimer trickle;
    // The lambda refers to the client, the request and the counter, all declared before the timer
    // and so destroyed after it.
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        if (sent < request.size() && !client.closed())
            client.send(request.mid(sent++, 1));
    });
    // The request has 60 bytes, so one goes out every 133 ms and about seven are sent in the first
    // second. The timer needs a running event loop, so the bytes can leave no earlier than the
    // wait below.
    trickle.start(8000 / request.size());
    ASSERT_TRUE(client.waitClosed());
    // Dropped with part of the request still unsent: the timeout runs over the whole request and
    // is not renewed by each byte.
    EXPECT_LT(sent, request.size());
    EXPECT_TRUE(client.received().isEmpty()) << client.received().toStdString();
}

struct OversizedCase {
    const char* name;
    QByteArray request;
    friend void PrintTo(const OversizedCase& c, std::ostream* out) { *out << c.name; }
};

class OversizedRequest : public ::testing::TestWithParam<OversizedCase> {};

// Whole and well-formed, so the server would answer it if it held it all.
TEST_P(OversizedRequest, IsNeverAnsweredAndIsDropped)
{
    const auto server = serving({.requestTimeout = 1s, .requestBytes = 16 * 1024, .connections = 16});
    ScrapeClient client;
    ASSERT_TRUE(client.connectTo(server->port()));
    client.send(GetParam().request);
    // The close may come from the byte limit or from the one-second timeout; either will do, as
    // long as no reply came before it.
    ASSERT_TRUE(client.waitClosed(20s));
    // The message shows the first 200 bytes, enough to see an unwanted status line without
    // printing a whole reply.
    EXPECT_TRUE(client.received().isEmpty()) << client.received().left(200).toStdString();

    // And the server goes on answering others.
    ScrapeClient next;
    ASSERT_TRUE(next.connectTo(server->port()));
    next.send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    const auto reply = next.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
}

// Each request goes over the 16 KiB limit in a different part. A mebibyte in one header or in the
// path is 64 times the limit. The ten thousand headers are 8 bytes each, 80,000 bytes together, so
// no single one is large. The body is 8 << 20 bytes, which is the 8388608 that its Content-Length
// states, so that request is complete.
INSTANTIATE_TEST_SUITE_P(
    Table, OversizedRequest,
    ::testing::Values(
        OversizedCase{"one header of a mebibyte",
                      "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Pad: " + QByteArray(1 << 20, 'a') + "\r\n\r\n"},
        OversizedCase{"a path of a mebibyte", "GET /metrics?" + QByteArray(1 << 20, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"},
        OversizedCase{"ten thousand headers",
                      "GET /metrics HTTP/1.1\r\nHost: x\r\n" + QByteArray("X-A: b\r\n").repeated(10'000) + "\r\n"},
        OversizedCase{"a body of eight mebibytes",
                      "GET /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 8388608\r\n\r\n" + QByteArray(8 << 20, 'b')}),
    testsupport::nameOfRow);

TEST(MetricsServer, AConnectionBeyondTheLimitIsClosedAtOnce)
{
    // A timeout far beyond the test's waits: a close seen here is the limit's, not the clock's.
    const auto server = serving({.requestTimeout = 600s, .requestBytes = 16 * 1024, .connections = 4});
    std::vector<std::unique_ptr<ScrapeClient>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<ScrapeClient>());
        ASSERT_TRUE(held.back()->connectTo(server->port()));
    }
    // A client's connect can succeed while the server has yet to accept it. Without this wait the
    // extra client could be counted among the first four and be answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->openConnections() == 4; }, 10'000));
    ScrapeClient extra;
    ASSERT_TRUE(extra.connectTo(server->port()));
    // A complete request, so the empty result below means that it was refused and not merely
    // unfinished.
    extra.send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(extra.waitClosed());
    EXPECT_TRUE(extra.received().isEmpty());
    // The newcomer is the one turned away; none of those already connected is closed to make room.
    for (const auto& client : held)
        EXPECT_FALSE(client->closed());

    // Once the others go, there is room again.
    held.clear();
    // The limit frees up when the server notices the closes, so connecting earlier could still
    // find it full.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->openConnections() == 0; }, 10'000));
    ScrapeClient later;
    ASSERT_TRUE(later.connectTo(server->port()));
    later.send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    const auto reply = later.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
}

// Runs with the default limits, so it also needs them to admit a hundred open connections at a
// time.
TEST(MetricsServer, AHundredScrapesAtOnceAreAllAnswered)
{
    const auto server = serving();
    std::vector<std::unique_ptr<ScrapeClient>> clients;
    for (int i = 0; i < 100; ++i) {
        clients.push_back(std::make_unique<ScrapeClient>());
        clients.back()->startConnecting(server->port());
    }
    // All connect before any sends: every one of them is open at the same time.
    for (auto& client : clients)
        ASSERT_TRUE(client->waitConnected());
    for (auto& client : clients)
        client->send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    int answered = 0;
    for (auto& client : clients) {
        // A missing or wrong reply is left out of the count instead of ending the test, so a
        // failure tells how many were answered.
        const auto reply = client->reply();
        if (reply && reply->status == 200 && reply->body == snapshot)
            ++answered;
    }
    EXPECT_EQ(answered, 100);
}

TEST(MetricsServer, AScrapeIsAnsweredWhileTheOwnersThreadIsBusy)
{
    const auto server = serving();
    // The client's waits block this thread, as a long load would: no event of it is handled
    // until the answer is in, so only the server's own thread can give it.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server->port());
    ASSERT_TRUE(client.waitForConnected(10'000));
    client.write("GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(client.waitForBytesWritten(10'000));
    QByteArray received;
    // The server closes after its reply, as the request asks, and that makes the wait return
    // false. On a kept connection the loop would sit out its full ten seconds after the last byte.
    while (client.waitForReadyRead(10'000))
        received += client.readAll();
    // Picks up bytes that arrived together with the close, after the loop's last read.
    received += client.readAll();
    EXPECT_TRUE(received.startsWith("HTTP/1.1 200")) << received.toStdString();
    // The headers are not parsed here: the body comes last, so the reply has to end with the
    // snapshot.
    EXPECT_TRUE(received.endsWith(snapshot)) << received.toStdString();
}

TEST(MetricsServer, ListensOnceOnly)
{
    const auto server = serving();
    EXPECT_FALSE(server->listen({QHostAddress(QHostAddress::LocalHost), 0}));
    EXPECT_FALSE(server->errorString().isEmpty());
    // The refused second call leaves the first one's port in place.
    EXPECT_NE(server->port(), 0);
}

TEST(MetricsServer, AnAddressThatCantBeHadIsAnErrorWithItsReason)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    // The first address is already taken by the listener above. The second is from a block
    // reserved for documentation, which no interface of the machine should have, so it can't be
    // bound.
    for (const MetricsAddress& address : {MetricsAddress{QHostAddress(QHostAddress::LocalHost), taken.serverPort()},
                                          MetricsAddress{QHostAddress(QStringLiteral("192.0.2.1")), 0}}) {
        // A new server for each address, so the error text comes from this attempt and not from
        // the one before.
        MetricsServer server;
        EXPECT_FALSE(server.listen(address)) << address.host.toString().toStdString();
        EXPECT_FALSE(server.errorString().isEmpty());
        EXPECT_EQ(server.port(), 0);
    }
}

} // namespace
} // namespace dumpmetrics
