#include "MetricsServer.h"

#include "MetricsExposition.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace dumpmetrics {
namespace {

const char* const timerName = "vardello-request-timeout";

using Status = QHttpServerResponder::StatusCode;

} // namespace

// Accepts connections for the HTTP server and puts each on its leash: a read buffer no larger
// than one request may be, a timer that drops it, and a place in the count of open connections.
// QHttpServer 6.4 reads a request inside a transaction on the socket, keeping every byte until the
// request is whole; the read buffer's cap therefore bounds what one connection can make us hold.
class MetricsServer::Listener : public QTcpServer {
public:
    explicit Listener(const Limits& limits) : limits_(limits) {}

    QTcpSocket* nextPendingConnection() override
    {
        while (QTcpSocket* socket = QTcpServer::nextPendingConnection()) {
            if (open_ >= limits_.connections) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            ++open_;
            connect(socket, &QObject::destroyed, this, [this] { --open_; });
            // 0 would be no cap at all.
            socket->setReadBufferSize(std::max<qint64>(limits_.requestBytes, 1024));
            auto* timer = new QTimer(socket);
            timer->setObjectName(QString::fromLatin1(timerName));
            timer->setSingleShot(true);
            // abort() rather than disconnectFromHost(): nothing owed to a client that ran out of time.
            connect(timer, &QTimer::timeout, socket, &QTcpSocket::abort);
            timer->start(limits_.requestTimeout);
            return socket;
        }
        return nullptr;
    }

    [[nodiscard]] int open() const { return open_; }

private:
    Limits limits_;
    int open_ = 0;
};

class MetricsServer::Http : public QAbstractHttpServer {
public:
    explicit Http(const QByteArray& snapshot) : snapshot_(snapshot) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        answer(request, socket);
        return true;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        answer(request, socket);
    }

private:
    void answer(const QHttpServerRequest& request, QTcpSocket* socket)
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        const auto method = request.method();
        const bool head = method == QHttpServerRequest::Method::Head;
        if (request.url().path() != QLatin1String("/metrics")) {
            respond(responder, Status::NotFound, "text/plain; charset=utf-8", "Not found: try /metrics\n", head);
        } else if (method != QHttpServerRequest::Method::Get && !head) {
            responder.writeStatusLine(Status::MethodNotAllowed);
            responder.writeHeader("Allow", "GET, HEAD");
            responder.writeHeader("Content-Type", "text/plain; charset=utf-8");
            static const QByteArray body = "Only GET and HEAD\n";
            responder.writeHeader("Content-Length", QByteArray::number(body.size()));
            responder.writeBody(body);
        } else {
            respond(responder, Status::Ok, QByteArray(expositionContentType.data(), expositionContentType.size()),
                    snapshot_, head);
        }

        if (request.value("connection").compare("close", Qt::CaseInsensitive) == 0)
            socket->disconnectFromHost();
        // Answered: the connection has its full time again for the next request.
        if (auto* timer = socket->findChild<QTimer*>(QString::fromLatin1(timerName)))
            timer->start();
    }

    static void respond(QHttpServerResponder& responder, Status status, const QByteArray& type,
                        const QByteArray& body, bool head)
    {
        responder.writeStatusLine(status);
        responder.writeHeader("Content-Type", type);
        // HEAD says what GET would send, and sends none of it.
        responder.writeHeader("Content-Length", QByteArray::number(body.size()));
        responder.writeBody(head ? QByteArray() : body);
    }

    const QByteArray& snapshot_;
};

MetricsServer::MetricsServer(QObject* parent) : MetricsServer(Limits{}, parent) {}

MetricsServer::MetricsServer(Limits limits, QObject* parent)
    : QObject(parent), limits_(limits), http_(std::make_unique<Http>(snapshot_))
{
}

MetricsServer::~MetricsServer() = default;

bool MetricsServer::listen(const MetricsAddress& address)
{
    auto listener = std::make_unique<Listener>(limits_);
    // 100 scrapers connecting at once must all wait in the queue rather than be refused.
    listener->setListenBacklogSize(std::max(limits_.connections, 128));
    listener->setMaxPendingConnections(limits_.connections);
    if (!listener->listen(address.host, address.port)) {
        error_ = listener->errorString();
        return false;
    }
    listener_ = listener.release();
    http_->bind(listener_); // takes it as its child
    error_.clear();
    return true;
}

quint16 MetricsServer::port() const
{
    return listener_ ? listener_->serverPort() : 0;
}

void MetricsServer::setSnapshot(QByteArray exposition)
{
    snapshot_ = std::move(exposition);
}

int MetricsServer::openConnections() const
{
    return listener_ ? listener_->open() : 0;
}

} // namespace dumpmetrics
