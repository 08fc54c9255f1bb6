#include "DesktopNotifier.h"
#include "PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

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

public slots:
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

class DesktopNotifierTest : public ::testing::Test {
protected:
    static QDBusConnection connect(const QString& name)
    {
        QDBusConnection connection = QDBusConnection::connectToBus(bus_->address(), name);
        if (!connection.isConnected())
            throw std::runtime_error("cannot connect to the test's bus");
        return connection;
    }
    static void SetUpTestSuite() { bus_ = std::make_unique<PrivateSessionBus>(); }
    static void TearDownTestSuite()
    {
        for (const char* name : {"service", "client"})
            QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
        bus_.reset();
    }

    // The service on a connection of its own, as a desktop's would be; gone after each test.
    void startService()
    {
        service_ = std::make_unique<NotificationService>();
        serviceBus_ = std::make_unique<QDBusConnection>(connect(QStringLiteral("service")));
        ASSERT_TRUE(serviceBus_->registerObject(QStringLiteral("/org/freedesktop/Notifications"), service_.get(),
                                                QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serviceBus_->registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    void TearDown() override
    {
        if (serviceBus_) {
            serviceBus_->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            serviceBus_->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        }
    }

    static inline std::unique_ptr<PrivateSessionBus> bus_;
    std::unique_ptr<NotificationService> service_;
    std::unique_ptr<QDBusConnection> serviceBus_;
};

TEST_F(DesktopNotifierTest, EachNoticeOfASessionReplacesTheOneBefore)
{
    startService();
    DesktopNotifier notifier(connect(QStringLiteral("client")));
    QSignalSpy settled(&notifier, &DesktopNotifier::settled);

    notifier.show({QStringLiteral("Připojil se: Alena, Bohdan"), QString()});
    ASSERT_TRUE(settled.wait(10000));
    notifier.show({QStringLiteral("Připojil se: Cyril"), QStringLiteral("Odpojil se: Alena")});
    ASSERT_TRUE(settled.wait(10000));
    notifier.startSession();
    notifier.show({QStringLiteral("Odpojil se: Bohdan"), QString()});
    ASSERT_TRUE(settled.wait(10000));

    ASSERT_EQ(service_->calls.size(), 3u);
    EXPECT_EQ(service_->calls[0].appName, "Vardello");
    EXPECT_EQ(service_->calls[0].summary, "Připojil se: Alena, Bohdan");
    EXPECT_EQ(service_->calls[0].body, "");
    EXPECT_EQ(service_->calls[0].replacesId, 0u);
    EXPECT_EQ(service_->calls[1].summary, "Připojil se: Cyril");
    EXPECT_EQ(service_->calls[1].body, "Odpojil se: Alena");
    EXPECT_EQ(service_->calls[1].replacesId, 41u) << "the second notice replaces the first";
    EXPECT_EQ(service_->calls[2].summary, "Odpojil se: Bohdan");
    EXPECT_EQ(service_->calls[2].replacesId, 0u) << "a new session starts a notification of its own";
}

TEST_F(DesktopNotifierTest, NoticesFasterThanTheServiceAnswersStillReplace)
{
    startService();
    DesktopNotifier notifier(connect(QStringLiteral("client")));
    QSignalSpy settled(&notifier, &DesktopNotifier::settled);

    // No event loop runs between these, so the first call is unanswered when the others come.
    notifier.show({QStringLiteral("Připojil se: Alena"), QString()});
    notifier.show({QStringLiteral("Odpojil se: Alena"), QString()});
    notifier.show({QStringLiteral("Připojil se: Bohdan"), QString()});
    ASSERT_TRUE(settled.wait(10000));

    ASSERT_EQ(service_->calls.size(), 2u) << "the notice overtaken while waiting is not shown";
    EXPECT_EQ(service_->calls[0].summary, "Připojil se: Alena");
    EXPECT_EQ(service_->calls[1].summary, "Připojil se: Bohdan");
    EXPECT_EQ(service_->calls[1].replacesId, 41u);
}

TEST_F(DesktopNotifierTest, ABusWithoutTheServiceShowsNothingAndFailsNothing)
{
    DesktopNotifier notifier(connect(QStringLiteral("client")));
    QSignalSpy settled(&notifier, &DesktopNotifier::settled);
    notifier.show({QStringLiteral("Připojil se: Alena"), QString()});
    ASSERT_TRUE(settled.wait(10000)) << "the bus's error answers the call";
    notifier.show({QStringLiteral("Připojil se: Bohdan"), QString()});
    EXPECT_TRUE(settled.wait(10000));
}

TEST(DesktopNotifier, NoBusAtAllShowsNothingAndFailsNothing)
{
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const QDBusConnection none = DesktopNotifier::sessionBus();
    if (!saved.isNull())
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    EXPECT_FALSE(none.isConnected()) << "outside a session no bus is started";

    DesktopNotifier notifier(none);
    QSignalSpy settled(&notifier, &DesktopNotifier::settled);
    notifier.show({QStringLiteral("Připojil se: Alena"), QString()});
    EXPECT_EQ(settled.count(), 1) << "settled at once, without waiting for anything";
}

} // namespace

#include "DesktopNotifierTest.moc"
