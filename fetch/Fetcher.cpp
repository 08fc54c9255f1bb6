#include "Fetcher.h"

#include "EnvironmentProxies.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QSslError>

#include <algorithm>

namespace fetch {

namespace {

// A cookie jar that takes nothing and hands out nothing: Qt's own keeps what servers set.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    [[nodiscard]] QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    [[nodiscard]] bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

QString seconds(std::chrono::milliseconds limit)
{
    return QString::number(static_cast<double>(limit.count()) / 1000.0, 'g', 3);
}

QString hostOf(const QUrl& url)
{
    return url.port() < 0 ? url.host() : QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

} // namespace

Fetcher::Fetcher(QObject* parent) : QObject(parent)
{
    manager_.setCookieJar(new NoCookies(&manager_));
    manager_.setStrictTransportSecurityEnabled(false);
    manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager_.setProxyFactory(new EnvironmentProxies);
    headerTimer_.setSingleShot(true);
    wholeTimer_.setSingleShot(true);
    connect(&headerTimer_, &QTimer::timeout, this, [this] {
        fail(FetchFailure::TimedOut,
             QStringLiteral("no answer from %1 within %2 s").arg(hostOf(current_), seconds(headers_)));
    });
    connect(&wholeTimer_, &QTimer::timeout, this, [this] {
        fail(FetchFailure::TimedOut,
             QStringLiteral("the roster did not arrive within %1 s").arg(seconds(limits_.whole)));
    });
}

Fetcher::~Fetcher()
{
    drop();
}

void Fetcher::setLimits(Limits limits)
{
    limits_ = limits;
}

void Fetcher::setTlsConfiguration(const QSslConfiguration& configuration)
{
    tls_ = configuration;
}

void Fetcher::fetch(const QUrl& url, const Validators& previous, std::optional<std::chrono::milliseconds> headers)
{
    drop();
    headers_ = headers ? std::min(*headers, limits_.headers) : limits_.headers;
    redirects_ = 0;
    previous_ = previous;
    wholeTimer_.start(limits_.whole);
    request(url);
}

void Fetcher::request(const QUrl& url)
{
    current_ = url;
    body_.clear();
    tlsErrors_.clear();

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    // Redirects are followed here, one request at a time: Qt 6.4's own following, asked to let
    // us check each one, sends the third request of a chain on several connections at once.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt's own guard refuses a body that unpacks more than 40-fold, which a roster of many alike
    // players may honestly do; the byte limit counted in onReadyRead stands in its place.
    request.setDecompressedSafetyCheckThreshold(-1);
    // TLS is set up only for https: a plain fetch doesn't pay for loading the TLS library.
    if (url.scheme().compare(u"https", Qt::CaseInsensitive) == 0) {
        QSslConfiguration tls = tls_.value_or(QSslConfiguration::defaultConfiguration());
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(tls);
    }
    if (!previous_.etag.isEmpty())
        request.setRawHeader("If-None-Match", previous_.etag);
    if (!previous_.lastModified.isEmpty())
        request.setRawHeader("If-Modified-Since", previous_.lastModified);

    reply_ = manager_.get(request);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &Fetcher::onMetaData);
    connect(reply_, &QNetworkReply::readyRead, this, &Fetcher::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &Fetcher::onFinished);
    connect(reply_, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        for (const QSslError& error : errors)
            tlsErrors_.append(error.errorString());
    });
    headerTimer_.start(headers_);
}

void Fetcher::cancel()
{
    drop();
}

void Fetcher::onMetaData()
{
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400 && status != 304)
        return;
    headerTimer_.stop();
    // An error page is not read: the status is all there is to say.
    if (status >= 400) {
        const QString reason = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        end(failureOf(QNetworkReply::NoError, current_, status, reason, {}));
        return;
    }
    // A declared length over the limit is refused before a byte of it is read. With a compressed
    // body the length is the packed one, and the count in onReadyRead decides.
    bool known = false;
    const qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    const bool packed = !reply_->rawHeader("Content-Encoding").isEmpty();
    if (known && length > limits_.bytes && !packed) {
        fail(FetchFailure::TooLarge, QStringLiteral("the roster is larger than %1 bytes").arg(limits_.bytes));
        return;
    }
    if (known && !packed && length > 0 && status >= 200 && status < 300)
        body_.reserve(length);
}

void Fetcher::onReadyRead()
{
    const qint64 available = reply_->bytesAvailable();
    if (available <= 0)
        return;
    if (body_.size() + available > limits_.bytes) {
        fail(FetchFailure::TooLarge, QStringLiteral("the roster is larger than %1 bytes").arg(limits_.bytes));
        return;
    }
    const qsizetype before = body_.size();
    body_.resize(before + available);
    const qint64 read = reply_->read(body_.data() + before, available);
    body_.resize(before + std::max<qint64>(read, 0));
}

bool Fetcher::followRedirect(int status)
{
    const QVariant location = reply_->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (status < 300 || status >= 400 || status == 304 || !location.isValid())
        return false;
    const QUrl target = current_.resolved(location.toUrl());
    const QString scheme = target.scheme().toLower();
    if (++redirects_ > limits_.redirects) {
        fail(FetchFailure::Redirect, QStringLiteral("more than %1 redirects").arg(limits_.redirects));
    } else if (scheme != u"http" && scheme != u"https") {
        fail(FetchFailure::Redirect, QStringLiteral("redirected to a %1: address").arg(scheme));
    } else if (current_.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && scheme == u"http") {
        fail(FetchFailure::Redirect, QStringLiteral("redirected from https to plain http"));
    } else if (!target.userInfo().isEmpty()) {
        fail(FetchFailure::Redirect, QStringLiteral("redirected to an address with a user name or password"));
    } else {
        QNetworkReply* done = std::exchange(reply_, nullptr);
        done->disconnect(this);
        done->deleteLater();
        request(target);
    }
    return true;
}

void Fetcher::onFinished()
{
    QNetworkReply& reply = *reply_;
    onReadyRead();
    if (!reply_)
        return;
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QNetworkReply::NetworkError error = reply.error();
    if (followRedirect(status))
        return;

    FetchResult result;
    if (error == QNetworkReply::NoError && status >= 200 && status < 300) {
        result.outcome = FetchResult::Outcome::Fetched;
        result.body = std::exchange(body_, {});
    } else if (error == QNetworkReply::NoError && status == 304 && !previous_.isEmpty()) {
        result.outcome = FetchResult::Outcome::NotModified;
    } else {
        QString text = reply.errorString();
        if (error == QNetworkReply::SslHandshakeFailedError && !tlsErrors_.isEmpty())
            text = tlsErrors_.join(u"; ");
        result = failureOf(error, current_, status, reason, text);
    }
    result.status = status;
    if (result.outcome != FetchResult::Outcome::Failed) {
        result.validators.etag = reply.rawHeader("ETag");
        result.validators.lastModified = reply.rawHeader("Last-Modified");
        result.lastModified = reply.header(QNetworkRequest::LastModifiedHeader).toDateTime();
    }
    end(std::move(result));
}

FetchResult Fetcher::failureOf(QNetworkReply::NetworkError error, const QUrl& url, int status, const QString& reason,
                               const QString& errorText)
{
    FetchResult result;
    result.outcome = FetchResult::Outcome::Failed;
    auto set = [&](FetchFailure failure, const QString& cause) {
        result.failure = failure;
        result.cause = cause;
    };
    if (error == QNetworkReply::TooManyRedirectsError || error == QNetworkReply::InsecureRedirectError) {
        set(FetchFailure::Redirect, errorText);
        return result;
    }
    // An answer with a status says more than the error Qt made of it.
    if (status != 0) {
        set(FetchFailure::Status, reason.isEmpty() ? QStringLiteral("HTTP status %1").arg(status)
                                                   : QStringLiteral("HTTP status %1 %2").arg(status).arg(reason));
        return result;
    }
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        set(FetchFailure::NoSuchHost, QStringLiteral("no such host: %1").arg(url.host()));
        break;
    case QNetworkReply::ConnectionRefusedError:
        set(FetchFailure::Refused, QStringLiteral("connection refused by %1").arg(hostOf(url)));
        break;
    case QNetworkReply::SslHandshakeFailedError:
        set(FetchFailure::Tls, QStringLiteral("TLS: %1").arg(errorText));
        break;
    case QNetworkReply::TimeoutError:
        set(FetchFailure::TimedOut, QStringLiteral("timed out: %1").arg(errorText));
        break;
    default:
        set(FetchFailure::Other, errorText);
        break;
    }
    return result;
}

void Fetcher::fail(FetchFailure failure, const QString& cause)
{
    FetchResult result;
    result.failure = failure;
    result.cause = cause;
    end(std::move(result));
}

void Fetcher::end(FetchResult result)
{
    drop();
    result.fetchedAt = QDateTime::currentDateTimeUtc();
    emit finished(result);
}

void Fetcher::drop()
{
    headerTimer_.stop();
    wholeTimer_.stop();
    body_.clear();
    if (!reply_)
        return;
    QNetworkReply* reply = std::exchange(reply_, nullptr);
    reply->disconnect(this);
    // A reply about to report an error status of its own must not be told a second error;
    // deleting it closes its request all the same.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!reply->isFinished() && status < 400)
        reply->abort();
    reply->deleteLater();
}

} // namespace fetch
