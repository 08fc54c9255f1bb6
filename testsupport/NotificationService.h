#pragma once

#include "PrivateSessionBus.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <stdexcept>
#include <vector>

// A notification service of the test's own: answers Notify as a desktop would, with an id that
// a replacing call keeps, and remembers every call.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString appName;
        quint32 replacesId;
        QString summary;
        QString body;
    };
    std::vector<Call> calls;
    // What GetCapabilities answers: by default a service that reads markup, links and pictures in
    // the body, as desktops commonly do.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("body-hyperlinks"),
                             QStringLiteral("body-images"), QStringLiteral("persistence")};

public slots:
    QStringList GetCapabilities() { return capabilities; }

    quint32 Notify(const QString& appName, quint32 replacesId, const QString& /*appIcon*/, const QString& summary,
                   const QString& body, const QStringList& /*actions*/, const QVariantMap& /*hints*/,
                   qint32 /*expireTimeout*/)
    {
        calls.push_back({appName, replacesId, summary, body});
        emit notified();
        return replacesId != 0 ? replacesId : nextId_++;
    }

signals:
    void notified();

private:
    quint32 nextId_ = 41;
};

// A private session bus of the test's own with the notification service on it, or without it;
// both go with the object.
class NotificationDesk {
public:
    explicit NotificationDesk(bool withService = true) : withService_(withService)
    {
        if (!withService_)
            return;
        QDBusConnection desk = connect(QStringLiteral("desk"));
        if (!desk.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service_,
                                 QDBusConnection::ExportAllSlots) ||
            !desk.registerService(QStringLiteral("org.freedesktop.Notifications")))
            throw std::runtime_error("cannot register the test's notification service");
    }
    NotificationDesk(const NotificationDesk&) = delete;
    NotificationDesk& operator=(const NotificationDesk&) = delete;
    ~NotificationDesk()
    {
        for (const QString& name : connections_)
            QDBusConnection::disconnectFromBus(name);
    }

    // A connection of the program's side, as its session bus would be.
    [[nodiscard]] QDBusConnection client() { return connect(QStringLiteral("client")); }
    [[nodiscard]] NotificationService& service() { return service_; }
    // For another process, as DBUS_SESSION_BUS_ADDRESS.
    [[nodiscard]] const QString& address() const { return bus_.address(); }

private:
    QDBusConnection connect(const QString& role)
    {
        // Names are per process; each desk's connections are its own.
        const QString name = role + QString::number(reinterpret_cast<quintptr>(this));
        QDBusConnection connection = QDBusConnection::connectToBus(bus_.address(), name);
        if (!connection.isConnected())
            throw std::runtime_error("cannot connect to the test's bus");
        connections_.push_back(name);
        return connection;
    }

    PrivateSessionBus bus_;
    NotificationService service_;
    std::vector<QString> connections_;
    bool withService_;
};
