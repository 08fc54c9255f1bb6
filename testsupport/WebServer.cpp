/*
 * Answers HTTP/1.1 on two loopback listeners, one plain and one with TLS, as handlers registered
 * by path decide. Bytes gather per connection until a blank line ends a request, which is then
 * recorded, matched to its handler and answered; the next one is taken only when that answer is
 * complete, so answers keep the order of their requests. Sockets and timers are driven by the
 * event loop, so nothing is answered while it doesn't run. The static builders make ready
 * responses: conditional documents, redirects and compressed bodies.
 */
#include "WebServer.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <zlib.h>

#include <stdexcept>

namespace testsupport {

namespace {

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// One connection's requests, answered one after another as HTTP/1.1 with keep-alive.
struct Connection {
    QTcpSocket* socket = nullptr;
    // Received but not yet parsed: part of a request, or several sent without waiting for answers.
    QByteArray pending;
    // Set from the start of an answer until its last piece is written; an answer that hangs or
    // stalls leaves it set, so later requests on that connection wait for good.
    bool busy = false;
};

} // namespace

struct WebServer::Private {
    ScratchDir scratch;
    QTcpServer plain;
    QSslServer secure;
    QSslCertificate certificate;
    QMap<QByteArray, Handler> routes;
    std::vector<WebRequest> requests;

    // Has openssl write a key and a self-signed certificate into the scratch folder, then loads
    // both into the TLS listener's configuration. Any failure throws, which ends the server's
    // construction.
    void makeCertificate()
    {
        const QString cert = QString::fromStdString((scratch / "cert.pem").string());
        const QString key = QString::fromStdString((scratch / "key.pem").string());
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                       key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                       "subjectAltName=IP:127.0.0.1"});
        // waitForFinished is false both when openssl can't be started and when it takes over 30
        // seconds.
        if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
            throw std::runtime_error("openssl could not make the test certificate: " + openssl.readAll().toStdString());
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(cert);
        QFile keyFile(key);
        if (certificates.size() != 1 || !keyFile.open(QIODevice::ReadOnly))
            throw std::runtime_error("the test certificate can't be read");
        // The algorithm has to be named for QSslKey and must match the "ec" asked of openssl
        // above.
        const QSslKey privateKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
        if (privateKey.isNull())
            throw std::runtime_error("the test key can't be read");
        certificate = certificates.front();

        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate);
        configuration.setPrivateKey(privateKey);
        // Clients aren't asked for a certificate of their own.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        secure.setSslConfiguration(configuration);
    }

    // The lambda on readyRead shares ownership of the connection's state, so the state lasts as
    // long as the socket's connections do, or longer while a timer holds it.
    void accept(QTcpServer& server, bool tls)
    {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            auto connection = std::make_shared<Connection>();
            connection->socket = socket;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection, tls] {
                connection->pending += connection->socket->readAll();
                serveNext(connection, tls);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Bytes that came in before readyRead was connected might bring no further signal;
            // without this read such a request could wait forever.
            connection->pending += socket->readAll();
            serveNext(connection, tls);
        }
    }

    // Takes at most one request off the pending bytes. It is called when bytes arrive and again
    // when an answer ends, so a request that came in meanwhile isn't forgotten.
    void serveNext(const std::shared_ptr<Connection>& connection, bool tls)
    {
        if (connection->busy)
            return;
        // A request is taken to end at its blank line, so this suits requests without a body.
        const qsizetype end = connection->pending.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Splitting at the line feed leaves a carriage return on the lines, which trimmed()
        // removes below.
        const QList<QByteArray> lines = connection->pending.left(end).split('\n');
        connection->pending.remove(0, end + 4);

        WebRequest request;
        request.tls = tls;
        // "GET /a?x=1 HTTP/1.1" gives the method GET and the path /a?x=1; value() yields an empty
        // array where a part is absent.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Lines without a name before the colon are skipped. Of a header sent twice, the last
            // value stays.
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // Recorded before the handler runs, so a handler that counts requests finds its own
        // included.
        requests.push_back(request);

        // The query is cut off for the lookup only: /a?x=1 reaches the handler of /a, which still
        // sees the whole path.
        const QByteArray route = request.path.split('?').front();
        const auto handler = routes.constFind(route);
        WebResponse response;
        if (handler == routes.constEnd()) {
            response.status = 404;
            response.body = "no such roster";
        } else {
            response = (*handler)(request);
        }
        answer(connection, tls, response);
    }

    // The checks go from the most drastic behaviour to the plainest, and the first that applies
    // decides: no answer, a delay, endless headers, an early close, a stall, then the body in
    // pieces.
    void answer(const std::shared_ptr<Connection>& connection, bool tls, const WebResponse& response)
    {
        QTcpSocket* socket = connection->socket;
        connection->busy = true;
        if (response.neverAnswer)
            return;
        if (response.delay.count() > 0) {
            // The copy has its delay cleared, or the second call would only wait again. With the
            // socket as context, the timer's call is dropped once the socket is gone.
            WebResponse later = response;
            later.delay = {};
            QTimer::singleShot(response.delay, socket, [this, connection, tls, later] { answer(connection, tls, later); });
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        if (response.declareLength)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        else
            head += "Connection: close\r\n";
        head += "\r\n";
        if (response.endlessHeaders) {
            // Sends the status line alone, as the full head would include the blank line that ends
            // the headers.
            socket->write(head.left(head.indexOf("\r\n") + 2));
            auto* more = new QTimer(socket);
            QObject::connect(more, &QTimer::timeout, socket, [socket, line = 0]() mutable {
                socket->write("X-Line-" + QByteArray::number(++line) + ": and one more\r\n");
            });
            // An interval of zero would fire on every pass of the event loop.
            more->start(std::max(response.pause, std::chrono::milliseconds(1)));
            return;
        }
        socket->write(head);
        // The length declared above is still that of the whole body, so a client sees it cut
        // short. disconnectFromHost() sends what is already written before it closes.
        if (response.closeAfter >= 0) {
            socket->write(response.body.left(response.closeAfter));
            socket->disconnectFromHost();
            return;
        }
        if (response.stallAfter >= 0) {
            socket->write(response.body.left(response.stallAfter));
            return;
        }
        const int pieces = std::max(response.pieces, 1);
        const qsizetype size = response.body.size();
        for (int i = 0; i < pieces; ++i) {
            // Cutting at size * i / pieces loses no byte to rounding: 10 bytes in 3 pieces are cut
            // at 3 and 6, giving 3, 3 and 4.
            const QByteArray piece = response.body.mid(size * i / pieces, size * (i + 1) / pieces - size * i / pieces);
            const bool last = i == pieces - 1;
            auto send = [this, connection, tls, piece, last, close = !response.declareLength] {
                connection->socket->write(piece);
                if (!last)
                    return;
                if (close) {
                    connection->socket->disconnectFromHost();
                    return;
                }
                // Must be cleared before serveNext(), which returns at once on a busy connection.
                connection->busy = false;
                serveNext(connection, tls);
            };
            // The timers all start now, so each waits a multiple of the pause: with 50 ms, four
            // pieces go at 0, 50, 100 and 150 ms.
            if (i == 0 || response.pause.count() == 0)
                send();
            else
                QTimer::singleShot(response.pause * i, socket, send);
        }
    }
};

WebServer::WebServer() : d_(std::make_unique<Private>())
{
    // The certificate comes before listening, so no handshake can start without it. With no port
    // given to listen(), the system picks a free one for each listener.
    d_->makeCertificate();
    if (!d_->plain.listen(QHostAddress::LocalHost) || !d_->secure.listen(QHostAddress::LocalHost))
        throw std::runtime_error("the test server can't listen on 127.0.0.1");
    // Qt 6.4 says a TLS connection is pending only once its handshake is done.
    QObject::connect(&d_->plain, &QTcpServer::pendingConnectionAvailable, &d_->plain,
                     [this] { d_->accept(d_->plain, false); });
    QObject::connect(&d_->secure, &QTcpServer::pendingConnectionAvailable, &d_->secure,
                     [this] { d_->accept(d_->secure, true); });
}

WebServer::~WebServer() = default;

void WebServer::route(const QByteArray& path, Handler handler)
{
    d_->routes.insert(path, std::move(handler));
}

// The path follows the port directly, so it must begin with a slash.
QUrl WebServer::http(const QByteArray& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(d_->plain.serverPort()).arg(QString::fromLatin1(path)));
}

QUrl WebServer::https(const QByteArray& path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(d_->secure.serverPort()).arg(QString::fromLatin1(path)));
}

QSslConfiguration WebServer::trustingTls() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(d_->certificate);
    return configuration;
}

QSslCertificate WebServer::certificate() const
{
    return d_->certificate;
}

const std::vector<WebRequest>& WebServer::requests() const
{
    return d_->requests;
}

// Compares the path as requested, query included: a request for /a?x=1 doesn't count for /a.
int WebServer::requestsFor(const QByteArray& path) const
{
    int count = 0;
    for (const WebRequest& request : d_->requests)
        count += request.path == path ? 1 : 0;
    return count;
}

WebResponse WebResponse::document(const WebRequest& request, const QByteArray& body, const QByteArray& etag,
                                  const QByteArray& lastModified)
{
    WebResponse response;
    const bool sameTag = !etag.isEmpty() && request.headers.value("if-none-match") == etag;
    const bool sameTime = !lastModified.isEmpty() && request.headers.value("if-modified-since") == lastModified;
    // A date counts only when the request carries no tag, so a changed tag with an unchanged date
    // still gets the full body.
    if (sameTag || (sameTime && !request.headers.contains("if-none-match"))) {
        response.status = 304;
    } else {
        response.body = body;
        response.addHeader("Content-Type", "application/xml");
    }
    if (!etag.isEmpty())
        response.addHeader("ETag", etag);
    if (!lastModified.isEmpty())
        response.addHeader("Last-Modified", lastModified);
    return response;
}

WebResponse WebResponse::redirect(int status, const QUrl& to)
{
    WebResponse response;
    response.status = status;
    response.addHeader("Location", to.toEncoded());
    return response;
}

WebResponse WebResponse::deflated(const QByteArray& body)
{
    WebResponse response;
    // qCompress writes zlib's stream behind a length of four bytes of its own.
    response.body = qCompress(body, 9).mid(4);
    response.addHeader("Content-Encoding", "deflate");
    response.addHeader("Content-Type", "application/xml");
    return response;
}

// Packs one piece and the remainder, then repeats the packed piece between a header and a trailer.
// For 2.5 MiB that is two copies and a last part of 524288 zeros.
WebResponse WebResponse::bomb(qint64 zeros, Packing packing)
{
    // A raw deflate stream of one mebibyte of zeros, from a fresh compressor and ended by a full
    // flush: byte-aligned, not final and with no reference before its start, so that copies of
    // it one after another are a deflate stream of all their zeros.
    constexpr qint64 kPiece = 1 << 20;
    const QByteArray zeroPiece(kPiece, '\0');
    auto deflateRaw = [](const QByteArray& input, int flush) {
        z_stream z{};
        // Negative window bits ask zlib for raw deflate, without header or checksum; those are
        // added by hand below.
        if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("zlib cannot start");
        QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(input.size()))) + 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        z.avail_in = static_cast<uInt>(input.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        const int status = deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        deflateEnd(&z);
        if (status != Z_OK && status != Z_STREAM_END)
            throw std::runtime_error("zlib cannot pack the bomb");
        return out;
    };
    const QByteArray block = deflateRaw(zeroPiece, Z_FULL_FLUSH);
    // Needed even when the remainder is empty, since only Z_FINISH writes the final block that
    // ends the stream.
    const QByteArray last = deflateRaw(QByteArray(zeros % kPiece, '\0'), Z_FINISH);
    const qint64 copies = zeros / kPiece;

    // The combine functions work out the checksum of joined data from those of its parts, so the
    // zeros needn't be run through again for every copy.
    const auto pieceCrc = crc32(0, reinterpret_cast<const Bytef*>(zeroPiece.constData()), kPiece);
    const auto pieceAdler = adler32(1, reinterpret_cast<const Bytef*>(zeroPiece.constData()), kPiece);
    uLong crc = crc32(0, nullptr, 0);
    uLong adler = adler32(0, nullptr, 0);
    for (qint64 i = 0; i < copies; ++i) {
        crc = crc32_combine(crc, pieceCrc, kPiece);
        adler = adler32_combine(adler, pieceAdler, kPiece);
    }
    const QByteArray tail(zeros % kPiece, '\0');
    crc = crc32(crc, reinterpret_cast<const Bytef*>(tail.constData()), static_cast<uInt>(tail.size()));
    adler = adler32(adler, reinterpret_cast<const Bytef*>(tail.constData()), static_cast<uInt>(tail.size()));

    WebResponse response;
    QByteArray& body = response.body;
    body.reserve(block.size() * copies + 64);
    // 0x01020304 is written 01 02 03 04 when big-endian, 04 03 02 01 otherwise.
    auto number = [&body](quint32 value, bool bigEndian) {
        for (int i = 0; i < 4; ++i)
            body += static_cast<char>((value >> (bigEndian ? 24 - 8 * i : 8 * i)) & 0xff);
    };
    if (packing == Packing::Gzip)
        body += QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10);
    else
        body += QByteArray("\x78\xda", 2);
    for (qint64 i = 0; i < copies; ++i)
        body += block;
    body += last;
    // gzip ends with the CRC-32 and the length modulo 2^32, both little-endian, so 5 GiB is
    // written as 1073741824; a zlib stream ends with the Adler-32, big-endian.
    if (packing == Packing::Gzip) {
        number(static_cast<quint32>(crc), false);
        number(static_cast<quint32>(zeros & 0xffffffff), false);
    } else {
        number(static_cast<quint32>(adler), true);
    }
    response.addHeader("Content-Encoding", packing == Packing::Gzip ? "gzip" : "deflate");
    response.addHeader("Content-Type", "application/xml");
    return response;
}

quint16 closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        throw std::runtime_error("no free port on 127.0.0.1");
    // Read before close(), after which the server reports port 0.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace testsupport
