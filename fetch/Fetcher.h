#pragma once

#include "BodyDecoder.h"
#include "FetchResult.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace fetch {

// Fetches one roster by its http or https address into memory, on the event loop, and says how
// it ended with finished(). One fetch runs at a time; starting another, or cancel(), abandons the
// one running, which then reports nothing.
//
// Nothing is kept between fetches but the open connections: no cookies, no cache, no HSTS list.
// TLS verifies the server against the system's authorities and those that SSL_CERT_FILE and
// SSL_CERT_DIR name (read at the first https request); redirects are followed up to
// Limits::redirects times and never from https to http; proxies come from http_proxy,
// https_proxy and no_proxy. Requests name the program (User-Agent: vardello/VERSION) and ask for
// gzip or deflate; a packed body is unpacked here in bounded steps as it arrives and counted as
// it unpacks, so a bomb of any size is cut off at Limits::bytes, its reply abandoned, having cost
// no more than the limit's worth of unpacking. A body that ends before its Content-Length, or a
// packed one before its end, is a failure.
class Fetcher : public QObject {
    Q_OBJECT
public:
    struct Limits {
        // From the request to the headers of the answer, afresh after each redirect.
        std::chrono::milliseconds headers{10000};
        // From the request to the end of the body.
        std::chrono::milliseconds whole{60000};
        qint64 bytes = qint64{256} * 1024 * 1024;
        int redirects = 5;
    };

    explicit Fetcher(QObject* parent = nullptr);
    ~Fetcher() override;

    void setLimits(Limits limits);
    // Whom TLS trusts. The system's authorities unless a test brings a certificate of its own;
    // verification stays on whatever is given.
    void setTlsConfiguration(const QSslConfiguration& configuration);

    // Asks for `url`, conditionally when `previous` holds the validators of a good response.
    // `headers`, when given and shorter, stands for Limits::headers in this fetch alone.
    void fetch(const QUrl& url, const Validators& previous = {},
               std::optional<std::chrono::milliseconds> headers = std::nullopt);
    void cancel();
    [[nodiscard]] bool isRunning() const { return reply_ != nullptr; }

    // A network error as a failure and its cause; `status` and `reason` are the HTTP status and
    // its phrase when the server answered.
    [[nodiscard]] static FetchResult failureOf(QNetworkReply::NetworkError error, const QUrl& url, int status,
                                               const QString& reason, const QString& errorText);

signals:
    void finished(const fetch::FetchResult& result);

private:
    void onMetaData();
    // Reads what has arrived until a turn's worth has unpacked; true when it is all read, else
    // the rest waits for the event loop's next round.
    bool onReadyRead();
    // Once the event loop has had its turn: `then`, unless the fetch has moved on from `reply`.
    void later(QNetworkReply* reply, void (Fetcher::*then)());
    void request(const QUrl& url);
    // Follows the reply's redirect, or fails the fetch for it; false when it is no redirect.
    bool followRedirect(int status);
    void onFinished();
    void fail(FetchFailure failure, const QString& cause, std::chrono::milliseconds waited = {});
    void end(FetchResult result);
    void drop();
    [[nodiscard]] QSslConfiguration tlsConfiguration();
    [[nodiscard]] FetchResult bodyEndedEarly(QNetworkReply::NetworkError error, const QString& errorText) const;

    QNetworkAccessManager manager_;
    std::optional<QSslConfiguration> tls_;
    Limits limits_;
    // Limits::headers, or less, for the fetch running.
    std::chrono::milliseconds headers_{limits_.headers};
    QNetworkReply* reply_ = nullptr;
    QUrl current_;
    Validators previous_;
    int redirects_ = 0;
    // The body of a 2xx answer, from its headers on; the packed bytes it was given, and the
    // Content-Length the server declared (-1 without one).
    std::unique_ptr<BodyDecoder> decoder_;
    qint64 received_ = 0;
    qint64 declared_ = -1;
    void readMore() { static_cast<void>(onReadyRead()); }
    // What SSL_CERT_FILE and SSL_CERT_DIR add, with the system's authorities they come on top of.
    std::optional<QList<QSslCertificate>> authorities_;
    QStringList tlsErrors_;
    QTimer headerTimer_;
    QTimer wholeTimer_;
};

} // namespace fetch
