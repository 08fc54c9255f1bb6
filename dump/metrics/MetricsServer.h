#pragma once

#include "MetricsAddress.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

class QThread;

namespace dumpmetrics {

// Serves the exposition over HTTP on one address: GET and HEAD of /metrics answer with the last
// snapshot the owner set (so a scrape never waits for a load), any other path is 404 and any other
// method on /metrics is 405 with "Allow: GET, HEAD". Nothing listens until listen() is called.
//
// What a client can cost is bounded, whatever it sends:
// - each connection must complete a request within `requestTimeout` of connecting or of its last
//   answer, or it is dropped: a silent client, one that trickles its request a byte at a time,
//   and a kept-alive connection left idle all go the same way;
// - a connection buffers at most `requestBytes` (1 KiB at the least) of one request; a longer one
//   (a huge header, a body) is never answered and goes at its timeout, with the rest left unread
//   in the kernel. With the parser's copy, a held connection costs about twice that: 256 clients
//   flooding the defaults hold 8 MiB (tools/bench/metrics-bench);
// - at most `connections` are open at once; one beyond them is closed as soon as it is accepted.
//
// The connections are served on a thread of the server's own, so that a scrape is answered even
// while the owner's thread is busy with a long load. The owner calls everything here from its own
// thread and keeps the snapshot fresh by calling setSnapshot() after each load.
class MetricsServer : public QObject {
    Q_OBJECT

public:
    struct Limits {
        std::chrono::milliseconds requestTimeout{10'000};
        qint64 requestBytes = 16 * 1024;
        int connections = 256;
    };

    explicit MetricsServer(QObject* parent = nullptr);
    explicit MetricsServer(Limits limits, QObject* parent = nullptr);
    ~MetricsServer() override;

    // Starts listening; false with errorString() set when the address can't be had (in use,
    // not this machine's, no permission) or the server listens already. The port is known
    // afterwards, also when 0 was asked.
    [[nodiscard]] bool listen(const follow::MetricsAddress& address);
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] QString errorString() const { return error_; }

    // What the next scrapes answer with: a whole exposition, as exposition() writes it.
    void setSnapshot(QByteArray exposition);

    // Connections open now, for the tests of the limits.
    [[nodiscard]] int openConnections() const;

private:
    class Http;
    class Listener;

    // For the serving thread: the snapshot as it stands (a shallow copy).
    [[nodiscard]] QByteArray snapshot() const;

    Limits limits_;
    mutable QMutex snapshotMutex_;
    QByteArray snapshot_;
    QString error_;
    std::atomic<int> open_{0};
    quint16 port_ = 0;
    std::unique_ptr<QThread> thread_;
    // Lives on thread_; the HTTP server, its listener and their sockets are made, used and
    // destroyed there (the destructor resets http_ on that thread before it ends).
    std::unique_ptr<QObject> context_;
    std::unique_ptr<Http> http_;
};

} // namespace dumpmetrics
