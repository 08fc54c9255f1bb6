#include "Fetcher.h"

#include "EnvironmentAuthorities.h"
#include "EnvironmentProxies.h"
#include "Version.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QPointer>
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

// How much of the reply is read and unpacked at once: 64 KiB of zeros unpack to 64 MiB, about
// a tenth of a second. Smaller steps cost a bomb a tenth more processor time in all.
constexpr qint64 kReadStep = 64 * 1024;
// Once this much has unpacked, the event loop has its turn before the next step.
constexpr qint64 kUnpackedPerTurn = 16 * 1024 * 1024;

QString tooLarge(qint64 limit)
{
    return QStringLiteral("the roster is larger than %1 bytes").arg(limit);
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
             QStringLiteral("no answer from %1 within %2 s").arg(hostOf(current_), seconds(headers_)), headers_);
    });
    connect(&wholeTimer_, &QTimer::timeout, this, [this] {
        fail(FetchFailure::TimedOut,
             QStringLiteral("the roster did not arrive within %1 s").arg(seconds(limits_.whole)), limits_.whole);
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
    decoder_.reset();
    received_ = 0;
    declared_ = -1;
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
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("vardello/") + kVardelloVersion);
    // Asked for here, the packing is left to us: Qt unpacks a body only when it chose the
    // encodings itself, and then all of what has arrived at once, however far it unpacks.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    // TLS is set up only for https: a plain fetch doesn't pay for loading the TLS library.
    if (url.scheme().compare(u"https", Qt::CaseInsensitive) == 0)
        request.setSslConfiguration(tlsConfiguration());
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

QSslConfiguration Fetcher::tlsConfiguration()
{
    QSslConfiguration tls = tls_.value_or(QSslConfiguration::defaultConfiguration());
    if (!authorities_) {
        QList<QSslCertificate> added = authoritiesBeyondTheSystem();
        // A configuration given authorities of its own no longer looks up the system's on demand,
        // so they are named along with the added ones; where nothing is added, the lookup stays.
        if (!added.isEmpty())
            added += systemAuthorities();
        authorities_ = std::move(added);
    }
    if (!authorities_->isEmpty())
        tls.setCaCertificates(tls.caCertificates() + *authorities_);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return tls;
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
    if (status < 200 || status >= 300)
        return;
    const QByteArray encoding = reply_->rawHeader("Content-Encoding");
    const std::optional<BodyDecoder::Coding> coding = BodyDecoder::codingOf(encoding);
    if (!coding) {
        fail(FetchFailure::Other, QStringLiteral("the roster is packed as '%1', which this program does not unpack")
                                      .arg(QString::fromLatin1(encoding.left(64))));
        return;
    }
    // A declared length over the limit is refused before a byte of it is read. With a packed
    // body the length is the packed one, and the count as it unpacks decides.
    bool known = false;
    const qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    declared_ = known && length >= 0 ? length : -1;
    if (known && length > limits_.bytes && *coding == BodyDecoder::Coding::Identity) {
        fail(FetchFailure::TooLarge, tooLarge(limits_.bytes));
        return;
    }
    decoder_ = std::make_unique<BodyDecoder>(*coding, limits_.bytes);
    decoder_->expect(declared_);
}

void Fetcher::later(QNetworkReply* reply, void (Fetcher::*then)())
{
    QMetaObject::invokeMethod(
        this,
        [this, which = QPointer<QNetworkReply>(reply), then] {
            if (which && reply_ == which)
                (this->*then)();
        },
        Qt::QueuedConnection);
}

bool Fetcher::onReadyRead()
{
    // The body of a redirect is not ours to read; an error page has ended the fetch already.
    if (!decoder_) {
        reply_->skip(reply_->bytesAvailable());
        return true;
    }
    // A step at a time, so that a bomb is stopped at the limit with the rest of it unread.
    QByteArray piece;
    const qint64 before = decoder_->size();
    while (reply_ && reply_->bytesAvailable() > 0) {
        // The window stays responsive while a large body unpacks.
        if (decoder_->size() - before >= kUnpackedPerTurn) {
            if (!reply_->isFinished())
                later(reply_, &Fetcher::readMore);
            return false;
        }
        piece.resize(std::min(reply_->bytesAvailable(), kReadStep));
        const qint64 read = reply_->read(piece.data(), piece.size());
        if (read <= 0)
            return true;
        received_ += read;
        switch (decoder_->feed(QByteArrayView(piece.constData(), read))) {
        case BodyDecoder::Status::Taking:
            break;
        case BodyDecoder::Status::TooLarge:
            fail(FetchFailure::TooLarge, tooLarge(limits_.bytes));
            return true;
        case BodyDecoder::Status::Broken:
            fail(FetchFailure::Other, QStringLiteral("the packed roster is damaged: %1").arg(decoder_->problem()));
            return true;
        }
    }
    return true;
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
    if (!onReadyRead()) {
        later(reply_, &Fetcher::onFinished);
        return;
    }
    if (!reply_)
        return;
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QNetworkReply::NetworkError error = reply.error();
    if (followRedirect(status))
        return;

    FetchResult result;
    const bool success = status >= 200 && status < 300;
    const bool whole = error == QNetworkReply::NoError && (declared_ < 0 || received_ >= declared_) && decoder_ &&
                       decoder_->complete();
    if (success && !whole) {
        result = bodyEndedEarly(error, reply.errorString());
    } else if (success) {
        result.outcome = FetchResult::Outcome::Fetched;
        result.body = decoder_->takeBody();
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
        result.status = status;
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

FetchResult Fetcher::bodyEndedEarly(QNetworkReply::NetworkError error, const QString& errorText) const
{
    FetchResult result;
    result.failure = FetchFailure::Other;
    if (declared_ >= 0 && received_ < declared_)
        result.cause = QStringLiteral("the body ended after %1 of %2 bytes").arg(received_).arg(declared_);
    else if (error == QNetworkReply::NoError)
        result.cause = QStringLiteral("the packed body ended before its end, after %1 bytes").arg(received_);
    else
        // Whatever broke the answer off, not its 200: the status had promised a whole body.
        result = failureOf(error, current_, 0, {}, errorText);
    return result;
}

void Fetcher::fail(FetchFailure failure, const QString& cause, std::chrono::milliseconds waited)
{
    FetchResult result;
    result.failure = failure;
    result.cause = cause;
    result.waited = waited;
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
    decoder_.reset();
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
