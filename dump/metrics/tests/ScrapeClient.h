#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpSocket>
#include <QTest>

#include <chrono>
#include <optional>

// A raw HTTP client on the loopback for the server's tests, driven by the same event loop as the
// server: it waits by spinning the loop (never a blocking wait, which would starve the server).
class ScrapeClient {
public:
    struct Reply {
        int status = 0;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    ScrapeClient() = default;
    ScrapeClient(const ScrapeClient&) = delete;
    ScrapeClient& operator=(const ScrapeClient&) = delete;

    [[nodiscard]] bool connectTo(quint16 port, std::chrono::milliseconds within = std::chrono::seconds(10))
    {
        startConnecting(port);
        return waitConnected(within);
    }

    void startConnecting(quint16 port)
    {
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { received_ += socket_.readAll(); });
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { closed_ = true; });
        socket_.connectToHost(QHostAddress::LocalHost, port);
    }

    [[nodiscard]] bool waitConnected(std::chrono::milliseconds within = std::chrono::seconds(10))
    {
        return QTest::qWaitFor([&] { return socket_.state() == QAbstractSocket::ConnectedState; }, int(within.count()));
    }

    void send(const QByteArray& bytes) { socket_.write(bytes); }

    // The next whole reply (of a HEAD when `head`, which has no body), or none when the connection
    // closed or the time ran out first. The reply is taken off what was received.
    [[nodiscard]] std::optional<Reply> reply(bool head = false, std::chrono::milliseconds within = std::chrono::seconds(10))
    {
        std::optional<Reply> whole;
        if (!QTest::qWaitFor([&] { return (whole = parse(head)).has_value() || closed_; }, int(within.count())))
            return std::nullopt;
        // Closed: what came before the close may still be a whole reply.
        return whole ? whole : parse(head);
    }

    // Waits for the server to close the connection.
    [[nodiscard]] bool waitClosed(std::chrono::milliseconds within = std::chrono::seconds(10))
    {
        return QTest::qWaitFor([&] { return closed_; }, int(within.count()));
    }

    [[nodiscard]] bool closed() const { return closed_; }
    [[nodiscard]] const QByteArray& received() const { return received_; }
    QTcpSocket& socket() { return socket_; }

private:
    std::optional<Reply> parse(bool head)
    {
        const qsizetype end = received_.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        const QList<QByteArray> lines = received_.left(end).split('\n');
        Reply reply;
        const QList<QByteArray> statusLine = lines.front().trimmed().split(' ');
        if (statusLine.size() < 2)
            return std::nullopt;
        reply.status = statusLine[1].toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                reply.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = head ? 0 : reply.headers.value("content-length").toLongLong();
        if (received_.size() < end + 4 + length)
            return std::nullopt;
        reply.body = received_.mid(end + 4, length);
        received_.remove(0, end + 4 + length);
        return reply;
    }

    QTcpSocket socket_;
    QByteArray received_;
    bool closed_ = false;
};
