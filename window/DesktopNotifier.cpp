/*
 * Sends notices to the desktop over D-Bus, one call in flight at a time, and folds the notices of
 * one load into one. A shown notice goes to send, which first asks the service for its
 * capabilities if they aren't known yet; notify then makes the call and answered takes the reply.
 * waiting_ spans both calls, and a notice that comes meanwhile stays in next_ until answered sends
 * it. The id in the reply lets the next notification replace this one, as long as session_ hasn't
 * moved on.
 */
#include "DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kDesktopEntry = QStringLiteral("cz.vardello.Viewer");

const char* const kBusAddress = "DBUS_SESSION_BUS_ADDRESS";
const QByteArray kNoBus = QByteArrayLiteral("disabled:");

} // namespace

void DesktopNotifier::neverLaunchABus()
{
    // A variable set to nothing counts as unset and is overwritten too. sessionBus compares with
    // the same kNoBus, so both must use one value.
    if (qEnvironmentVariableIsEmpty(kBusAddress))
        qputenv(kBusAddress, kNoBus);
}

// The name in the early return belongs to no opened connection, so show finds it unconnected and
// settles without calling out.
QDBusConnection DesktopNotifier::sessionBus()
{
    // Without an address libdbus would launch a bus for the display and record it in the home folder.
    if (qEnvironmentVariableIsEmpty(kBusAddress) || qgetenv(kBusAddress) == kNoBus)
        return QDBusConnection(QStringLiteral("vardello-no-session-bus"));
    return QDBusConnection::sessionBus();
}

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

void DesktopNotifier::startSession()
{
    // waiting_ is left alone, since a call may still be in flight and a notice shown now has to
    // queue behind it. The new number makes answered ignore that call's id, and a replacesId_ of 0
    // asks for a new notification.
    ++session_;
    replacesId_ = 0;
    next_.reset();
}

void DesktopNotifier::show(const follow::WatchList::Notice& notice)
{
    if (!bus_.isConnected()) {
        // Emitted before show returns, so a receiver must be connected before the call.
        emit settled();
        return;
    }
    // The id of the pending notification isn't known yet; sent now, this notice couldn't replace
    // it.
    if (waiting_) {
        next_ = notice;
        return;
    }
    send(notice);
}

std::optional<follow::WatchList::Notice>
DesktopNotifier::notificationOf(const std::vector<follow::Notice>& notices)
{
    if (notices.empty())
        return std::nullopt;
    if (notices.size() == 1)
        return follow::WatchList::Notice{notices.front().summary, notices.front().body};
    // The last server name that isn't empty wins, so the loop runs on for names after the lines
    // are full.
    QString server;
    QStringList lines;
    for (const follow::Notice& notice : notices) {
        if (!notice.server.isEmpty())
            server = notice.server;
        if (lines.size() == kLinesShown)
            continue;
        const QString& headline = notice.headline.isEmpty() ? notice.summary : notice.headline;
        QString line = notice.body.isEmpty() ? headline : headline + QStringLiteral(" — ") + notice.body;
        // One notice, one line, whatever its body holds.
        line.replace(u'\n', QStringLiteral(" — "));
        lines.push_back(line);
    }
    // The difference is taken before the closing line is added: 11 notices give 8 lines and a
    // hidden count of 3, so the body ends up with 9 lines.
    if (const auto hidden = static_cast<qsizetype>(notices.size()) - lines.size(); hidden > 0)
        lines.push_back(QStringLiteral("… a %1 dalších").arg(hidden));
    // "upozornění" reads alike after every number.
    const QString count = QStringLiteral("%1 upozornění").arg(notices.size());
    return follow::WatchList::Notice{server.isEmpty() ? count : server + QStringLiteral(": ") + count,
                                     lines.join(u'\n')};
}

QString DesktopNotifier::escapedForMarkup(const QString& text)
{
    // One pass over the source text, so the ampersand an entity brings in isn't escaped again.
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            escaped += QStringLiteral("&amp;");
            break;
        case u'<':
            escaped += QStringLiteral("&lt;");
            break;
        case u'>':
            escaped += QStringLiteral("&gt;");
            break;
        case u'"':
            escaped += QStringLiteral("&quot;");
            break;
        case u'\'':
            escaped += QStringLiteral("&apos;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

void DesktopNotifier::send(const follow::WatchList::Notice& notice)
{
    waiting_ = true;
    // Tests whether the answer is known, not whether it is yes: a stored false skips the question
    // too.
    if (bodyMarkup_) {
        notify(notice);
        return;
    }
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notice](QDBusPendingCallWatcher* call) {
        // An error reply counts as no markup, and that answer is kept, so the question isn't put
        // again.
        const QDBusPendingReply<QStringList> reply = *call;
        call->deleteLater();
        // A service that can't say is sent plain text, which every service shows as written.
        bodyMarkup_ = reply.isValid() && reply.value().contains(QStringLiteral("body-markup"));
        notify(notice);
    });
}

void DesktopNotifier::notify(const follow::WatchList::Notice& notice)
{
    const QString body = *bodyMarkup_ ? escapedForMarkup(notice.body) : notice.body;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // The Notify signature fixes this order and the types: application, id to replace, icon,
    // summary, body, actions, hints, timeout. A timeout of -1 leaves the time on screen to the
    // service.
    call << QStringLiteral("Vardello") << replacesId_ << kDesktopEntry << notice.summary << body
         << QStringList() << QVariantMap{{QStringLiteral("desktop-entry"), kDesktopEntry}} << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    const std::uint64_t session = session_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, session](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<quint32> reply = *call;
        call->deleteLater();
        answered(session, reply.isValid() ? std::optional(reply.value()) : std::nullopt);
    });
}

void DesktopNotifier::answered(std::uint64_t session, std::optional<quint32> id)
{
    // A failed call brings no id and leaves replacesId_ as it was. The id is stored before the
    // queued notice goes out, so that notice replaces the one just answered.
    waiting_ = false;
    // A reply to the last session's call must not make this session's first notice replace it.
    if (id && session == session_)
        replacesId_ = *id;
    if (next_) {
        // Moving the value out leaves next_ engaged; without the reset the following reply would
        // send the same notice again.
        const follow::WatchList::Notice notice = *std::move(next_);
        next_.reset();
        send(notice);
        return;
    }
    emit settled();
}
