#pragma once

#include "Alerts.h"
#include "WatchList.h"

#include <QDBusConnection>
#include <QObject>

#include <cstdint>
#include <optional>
#include <vector>

// Tells the desktop, through the freedesktop notification service on the session bus, what the
// live view has to tell: watched players who came or went, the alert rules' notices. Each notification of a session replaces the one before it, so
// that a long evening leaves one on screen, not a stack. Where no bus or no service answers,
// nothing is shown and nothing fails; the call never blocks the window.
//
// The service is asked once for its capabilities: where it takes markup in the body, the body's
// names are escaped for it, so that a name reads as written and never as a link or a picture.
// The summary is plain text for every service.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    // The bus of the desktop session, or an unconnected one outside a session. It never starts a
    // bus of its own (that would write its address under the home folder).
    [[nodiscard]] static QDBusConnection sessionBus();
    // Run before the toolkit starts. Where the environment names no session bus, it names one
    // that can't be reached ("disabled:"), so that nothing in the process (the toolkit's
    // accessibility bridge above all) makes libdbus launch a bus, which would write under the
    // home folder and outlive the program. Where a bus is named, nothing changes.
    static void neverLaunchABus();

    explicit DesktopNotifier(QDBusConnection bus, QObject* parent = nullptr);

    void show(const follow::WatchList::Notice& notice);
    // The next notification is a new one, not a replacement of the last session's.
    void startSession();

    // The notices of one load as the one notification that tells them all, since each
    // notification replaces the one before: a notice alone reads as it is; several stand under
    // the server's name and their number ("Hvozd: 3 upozornění"), each on a line of the body
    // ("Server je plný — Hráčů: 64 z 64"), at most kLinesShown lines, the rest counted ("… a 2
    // dalších"). None for no notice.
    static constexpr int kLinesShown = 8;
    [[nodiscard]] static std::optional<follow::WatchList::Notice>
    notificationOf(const std::vector<follow::Notice>& notices);

    // `text` as the notification markup shows it: &, <, >, and both quotes as entities.
    [[nodiscard]] static QString escapedForMarkup(const QString& text);

signals:
    // The last call is answered, by the service or by its absence, and nothing waits to be sent.
    void settled();

private:
    void send(const follow::WatchList::Notice& notice);
    void notify(const follow::WatchList::Notice& notice);
    void answered(std::uint64_t session, std::optional<quint32> id);

    QDBusConnection bus_;
    quint32 replacesId_ = 0;
    std::uint64_t session_ = 0;
    bool waiting_ = false;
    // Whether the service reads the body as markup; unknown until it has been asked.
    std::optional<bool> bodyMarkup_;
    // A notice that came while the previous call was unanswered: sent once the reply gives the
    // id it replaces; a later one takes its place.
    std::optional<follow::WatchList::Notice> next_;
};
