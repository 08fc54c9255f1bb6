// How the tests learn which port a program they started on port 0 got: the kernel's list of the
// process's listening sockets, read here for this test program's own sockets.

#include "ListeningPort.h"
#include "RowName.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace dumpmetrics {
namespace {

// The sockets a row opens, kept open while the list is read, and the port it asks about.
struct Held {
    // Held as QObject so that servers and client sockets fit in one vector. Destroying an element
    // closes its socket, so the list has to be read while the Held is alive.
    std::vector<std::unique_ptr<QObject>> sockets;
    quint16 port = 0;
};

// Port 0 lets the system pick a free port. If listening fails, port keeps its 0, which the tests
// reject before they look at a list.
Held listeningOn(const QHostAddress& address)
{
    Held held;
    auto server = std::make_unique<QTcpServer>();
    if (server->listen(address, 0))
        held.port = server->serverPort();
    held.sockets.push_back(std::move(server));
    return held;
}

struct PortCase {
    const char* name;
    std::function<Held()> open;
    bool listed;
    friend void PrintTo(const PortCase& c, std::ostream* out) { *out << c.name; }
};

class ListeningPorts : public ::testing::TestWithParam<PortCase> {};

TEST_P(ListeningPorts, ListOnlyWhatThisProcessListensOn)
{
    const Held held = GetParam().open();
    ASSERT_NE(held.port, 0) << "the row could not open its socket";
    const std::set<quint16> ports = testsupport::listeningPorts(QCoreApplication::applicationPid());
    EXPECT_EQ(ports.count(held.port), GetParam().listed ? 1u : 0u) << "port " << held.port;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListeningPorts,
    ::testing::Values(
        PortCase{"listening on the IPv4 loopback", [] { return listeningOn(QHostAddress(QHostAddress::LocalHost)); }, true},
        PortCase{"listening on every IPv6 address", [] { return listeningOn(QHostAddress(QHostAddress::AnyIPv6)); }, true},
        PortCase{"closed after listening",
                 [] {
                     // The port number outlives the socket here, so the row asks about a port that
                     // was listening a moment ago.
                     Held held = listeningOn(QHostAddress(QHostAddress::LocalHost));
                     held.sockets.clear();
                     return held;
                 },
                 false},
        PortCase{"the own end of a connection to a listener",
                 [] {
                     Held held = listeningOn(QHostAddress(QHostAddress::LocalHost));
                     // listeningOn puts the server first in the vector, which is what makes this
                     // cast valid.
                     auto* server = static_cast<QTcpServer*>(held.sockets.front().get());
                     auto client = std::make_unique<QTcpSocket>();
                     client->connectToHost(QHostAddress::LocalHost, server->serverPort());
                     // The port asked about changes from the listener's to the client's own end: a
                     // socket of this process too, but a connected one. A failed connection gives
                     // 0 and stops the test at its first assertion.
                     held.port = client->waitForConnected(testsupport::kPatience) ? client->localPort() : 0;
                     held.sockets.push_back(std::move(client));
                     return held;
                 },
                 false}),
    testsupport::nameOfRow);

TEST(ListeningPorts, OfAnotherProcessAreNotThisOnes)
{
    // This process goes on listening during the check, so a list that ignored the process id would
    // show this port and differ from the empty set.
    const Held held = listeningOn(QHostAddress(QHostAddress::LocalHost));
    ASSERT_NE(held.port, 0);
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted());
    EXPECT_EQ(testsupport::listeningPorts(other.processId()), std::set<quint16>{});
    other.kill();
    other.waitForFinished();
}

TEST(ListeningPorts, AProcessThatEndsWithoutListeningHasNoPort)
{
    QProcess quits;
    quits.start(QStringLiteral("true"), {});
    ASSERT_TRUE(quits.waitForStarted());
    // The program exits at once without opening a socket, so the wait has to end with no port
    // instead of a number.
    EXPECT_EQ(testsupport::waitForListeningPort(quits), std::nullopt);
}

} // namespace
} // namespace dumpmetrics
