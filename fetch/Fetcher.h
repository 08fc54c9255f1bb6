#pragma once

#include "FetchResult.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

namespace fetch {

// Fetches one roster by its http or https address into memory, on the event loop, and says how
// it ended with finished(). One fetch runs at a time; starting another, or cancel(), abandons the
// one running, which then reports nothing.
//
// Nothing is kept between fetches but the open connections: no cookies, no cache, no HSTS list.
// TLS verifies the server against the system's authorities; redirects are followed up to
// Limits::redirects times and never from https to http; proxies come from http_proxy,
// https_proxy and no_proxy. A compressed body is accepted and counted as it unpacks, so a small
// bomb is cut off at Limits::bytes.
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
    void onReadyRead();
    void request(const QUrl& url);
    // Follows the reply's redirect, or fails the fetch for it; false when it is no redirect.
    bool followRedirect(int status);
    void onFinished();
    void fail(FetchFailure failure, const QString& cause);
    void end(FetchResult result);
    void drop();

    QNetworkAccessManager manager_;
    std::optional<QSslConfiguration> tls_;
    Limits limits_;
    // Limits::headers, or less, for the fetch running.
    std::chrono::milliseconds headers_{limits_.headers};
    QNetworkReply* reply_ = nullptr;
    QUrl current_;
    Validators previous_;
    int redirects_ = 0;
    QByteArray body_;
    QStringList tlsErrors_;
    QTimer headerTimer_;
    QTimer wholeTimer_;
};

} // namespace fetch
