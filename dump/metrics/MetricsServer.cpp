#include "MetricsServer.h"

#include "MetricsExposition.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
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
    Listener(const Limits& limits, std::atomic<int>& open) : limits_(limits), open_(open) {}

    QTcpSocket* nextPendingConnection() override
    {
        while (QTcpSocket* socket = QTcpServer::nextPendingConnection()) {
            if (open_ >= limits_.connections) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            ++open_;
            // Counted down however the socket goes, also when the server itself is destroyed.
            connect(socket, &QObject::destroyed, [&open = open_] { --open; });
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

private:
    Limits limits_;
    std::atomic<int>& open_;
};

class MetricsServer::Http : public QAbstractHttpServer {
public:
    explicit Http(const MetricsServer& owner) : owner_(owner) {}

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
                    owner_.snapshot(), head);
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

    const MetricsServer& owner_;
};

MetricsServer::MetricsServer(QObject* parent) : MetricsServer(Limits{}, parent) {}

MetricsServer::MetricsServer(Limits limits, QObject* parent)
    : QObject(parent), limits_(limits), thread_(std::make_unique<QThread>()), context_(std::make_unique<QObject>())
{
    thread_->setObjectName(QStringLiteral("metrics"));
    context_->moveToThread(thread_.get());
    thread_->start();
}

MetricsServer::~MetricsServer()
{
    // The server and its sockets go on their own thread; then the thread ends.
    QMetaObject::invokeMethod(context_.get(), [this] { http_.reset(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

bool MetricsServer::listen(const follow::MetricsAddress& address)
{
    if (http_) {
        error_ = QStringLiteral("the metrics server listens already");
        return false;
    }
    QMetaObject::invokeMethod(
        context_.get(),
        [&] {
            auto listener = std::make_unique<Listener>(limits_, open_);
            // 100 scrapers connecting at once must all wait in the queue rather than be refused.
            listener->setListenBacklogSize(std::max(limits_.connections, 128));
            listener->setMaxPendingConnections(limits_.connections);
            if (!listener->listen(address.host, address.port)) {
                error_ = listener->errorString();
                return;
            }
            port_ = listener->serverPort();
            http_ = std::make_unique<Http>(*this);
            http_->bind(listener.release()); // takes it as its child
            error_.clear();
        },
        Qt::BlockingQueuedConnection);
    return http_ != nullptr;
}

quint16 MetricsServer::port() const
{
    return port_;
}

void MetricsServer::setSnapshot(QByteArray exposition)
{
    const QMutexLocker lock(&snapshotMutex_);
    snapshot_ = std::move(exposition);
}

QByteArray MetricsServer::snapshot() const
{
    const QMutexLocker lock(&snapshotMutex_);
    return snapshot_;
}

int MetricsServer::openConnections() const
{
    return open_;
}

} // namespace dumpmetrics
