// What the metrics cost: the exposition's time and size for many rosters and players, the
// memory hostile clients can make the server hold (measured first, before any scrape has grown
// the heap), and the time of 100 scrapes at once.
//
// usage: metrics-bench [ROSTERS [PLAYERS]]   (default 20 rosters of 1000 players)

#include "MetricsExposition.h"
#include "MetricsServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

long residentKib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A raw loopback connection that sends what it can of `bytes` without waiting; closed at the end.
struct RawClient {
    int fd = -1;
    RawClient(quint16 port, const std::string& bytes)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        spin(1);
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    ~RawClient() { ::close(fd); }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int rosterCount = argc > 1 ? std::atoi(argv[1]) : 20;
    const int playerCount = argc > 2 ? std::atoi(argv[2]) : 1000;

    std::vector<dumpmetrics::RosterMetrics> rosters(rosterCount);
    for (int r = 0; r < rosterCount; ++r) {
        rosters[r].roster = "servers/roster-" + std::to_string(r) + ".xml";
        rosters[r].up = true;
        rosters[r].players = playerCount;
        rosters[r].playerLimit = playerCount;
        rosters[r].rosterModifiedMs = 1'766'595'852'123;
        rosters[r].lastLoadMs = 1'766'595'853'000;
        for (int p = 0; p < playerCount; ++p)
            rosters[r].online.push_back("Hráč Novák " + std::to_string(p));
    }
    for (const bool players : {false, true}) {
        const int runs = 50;
        std::size_t size = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < runs; ++i)
            size += dumpmetrics::exposition(rosters, {.players = players}).size();
        std::printf("exposition of %d rosters x %d players%s: %.3f ms, %zu bytes\n", rosterCount, playerCount,
                    players ? " with the names" : "", double(clock.nsecsElapsed()) / 1e6 / runs, size / runs);
    }

    const QByteArray snapshot = QByteArray::fromStdString(dumpmetrics::exposition(rosters, {.players = true}));
    dumpmetrics::MetricsServer server;
    server.setSnapshot(snapshot);
    if (!server.listen({QHostAddress(QHostAddress::LocalHost), 0})) {
        std::fprintf(stderr, "listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }

    // As many connections as the server takes, and as many again, each pouring in a mebibyte of
    // header that never ends: what stays in the server is its read buffers.
    spin(200);
    const long before = residentKib();
    {
        const std::string flood = "GET /metrics HTTP/1.1\r\nX-Pad: " + std::string(1 << 20, 'a');
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < 512; ++i)
            clients.push_back(std::make_unique<RawClient>(server.port(), flood));
        spin(2000);
        const long held = residentKib();
        std::printf("512 flooding clients (%d kept): resident %ld KiB before, %ld KiB while held (%.1f KiB a connection)\n",
                    server.openConnections(), before, held, double(held - before) / std::max(1, server.openConnections()));
    }

    // The flood's connections gone from the server too, so that the scrapes have their room. A
    // connection whose buffer is full is not read, so its hang-up is seen only at its timeout.
    {
        QElapsedTimer drain;
        drain.start();
        while (server.openConnections() > 0 && drain.elapsed() < 30'000)
            spin(50);
        std::printf("the flood's connections, hung up, all gone from the server after %.1f s\n", drain.elapsed() / 1000.0);
    }

    // 100 scrapes at once, on one connection each, until every whole answer is in.
    {
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        std::vector<qint64> received(100, 0);
        int done = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 100; ++i) {
            auto client = std::make_unique<QTcpSocket>();
            QTcpSocket* socket = client.get();
            QObject::connect(socket, &QTcpSocket::connected, [socket] {
                socket->write("GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
            });
            QObject::connect(socket, &QTcpSocket::readyRead, [socket, &received, i] { received[i] += socket->readAll().size(); });
            QObject::connect(socket, &QTcpSocket::disconnected, [&done] { ++done; });
            socket->connectToHost(QHostAddress::LocalHost, server.port());
            clients.push_back(std::move(client));
        }
        while (done < 100 && clock.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        qint64 smallest = received[0];
        for (const qint64 bytes : received)
            smallest = std::min(smallest, bytes);
        std::printf("100 scrapes at once of %lld bytes: %d answered in %.1f ms (smallest answer %lld bytes)\n",
                    static_cast<long long>(snapshot.size()), done, double(clock.nsecsElapsed()) / 1e6,
                    static_cast<long long>(smallest));
    }
    return 0;
}
