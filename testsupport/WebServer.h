#pragma once

// A small HTTP and HTTPS server of the tests' own, on 127.0.0.1 only: each path answers as its
// handler says, slowly, stalled or compressed if asked. The HTTPS side uses a certificate for
// 127.0.0.1 made by openssl when the server starts; only a client given trustingTls() trusts it.

#include "ScratchDir.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

struct WebRequest {
    QByteArray method;
    QByteArray path;
    // Names in lower case.
    QMap<QByteArray, QByteArray> headers;
    bool tls = false;
};

struct WebResponse {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Content-Length is sent unless told otherwise; without it the end of the body is the
    // connection's close.
    bool declareLength = true;
    // A slow body: sent in this many pieces, `pause` apart.
    int pieces = 1;
    std::chrono::milliseconds pause{0};
    // Nothing at all is sent back: the request hangs.
    bool neverAnswer = false;
    // The whole answer, its headers too, comes only this long after the request.
    std::chrono::milliseconds delay{0};
    // Only the first bytes of the body are sent, then nothing more.
    qint64 stallAfter = -1;
    // Only the first bytes of the body are sent, then the connection is closed.
    qint64 closeAfter = -1;
    // After the status line, one more header line every `pause` (at least a millisecond),
    // never the blank line that ends them.
    bool endlessHeaders = false;

    void addHeader(const QByteArray& name, const QByteArray& value) { headers.append({name, value}); }

    // The roster at `body` with its validators, or a 304 when the request already has them.
    [[nodiscard]] static WebResponse document(const WebRequest& request, const QByteArray& body, const QByteArray& etag,
                                              const QByteArray& lastModified);
    [[nodiscard]] static WebResponse redirect(int status, const QUrl& to);
    // `body` packed with deflate, announced as Content-Encoding: deflate.
    [[nodiscard]] static WebResponse deflated(const QByteArray& body);
    enum class Packing { Gzip, Deflate };
    // `zeros` zero bytes packed as gzip or deflate (a zlib stream) and announced so; made
    // cheaply from one packed mebibyte repeated, about a thousandth of `zeros`.
    [[nodiscard]] static WebResponse bomb(qint64 zeros, Packing packing);
};

class WebServer {
public:
    using Handler = std::function<WebResponse(const WebRequest&)>;

    WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;
    ~WebServer();

    void route(const QByteArray& path, Handler handler);

    [[nodiscard]] QUrl http(const QByteArray& path) const;
    [[nodiscard]] QUrl https(const QByteArray& path) const;
    // What a client needs to trust this server, and nobody else does.
    [[nodiscard]] QSslConfiguration trustingTls() const;
    // The server's certificate, self-signed: its own authority.
    [[nodiscard]] QSslCertificate certificate() const;

    // Every request answered or hung so far, in order.
    [[nodiscard]] const std::vector<WebRequest>& requests() const;
    [[nodiscard]] int requestsFor(const QByteArray& path) const;

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

// A port on 127.0.0.1 where nothing listens.
[[nodiscard]] quint16 closedPort();

} // namespace testsupport
