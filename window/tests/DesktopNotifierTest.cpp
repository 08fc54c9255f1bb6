#include "DesktopNotifier.h"
#include "NotificationService.h"

#include <QDBusConnection>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DesktopNotifier, EachNoticeOfASessionReplacesTheOneBefore)
{
    NotificationDesk desk;
    DesktopNotifier notifier(desk.client());
    QSignalSpy settled(&notifier, &DesktopNotifier::settled);

    notifier.show({QStringLiteral("Připojil se: Alena, Bohdan"), QString()});
    ASSERT_TRUE(settled.wait(10000));
    notifier.show({QStringLiteral("Připojil se: Cyril"), QStringLiteral("Odpojil se: Alena")});
    ASSERT_TRUE(settled.wait(10000));
    notifier.startSession();
    notifier.show({QStringLiteral("Odpojil se: Bohdan"), QString()});
    ASSERT_TRUE(settled.wait(10000));

    ASSERT_EQ(desk.service().calls.size(), 3u);
    EXPECT_EQ(desk.service().calls[0].appName, "Vardello");
    EXPECT_EQ(desk.service().calls[0].summary, "Připojil se: Alena, Bohdan");
    EXPECT_EQ(desk.service().calls[0].body, "");
    EXPECT_EQ(desk.service().calls[0].replacesId, 0u);
    EXPECT_EQ(desk.service().calls[1].summary, "Připojil se: Cyril");
    EXPECT_EQ(desk.service().calls[1].body, "Odpojil se: Alena");
    EXPECT_EQ(desk.service().calls[1].replacesId, 41u) << "the second notice replaces the first";
    EXPECT_EQ(desk.service().calls[2].summary, "Odpojil se: Bohdan");
    EXPECT_EQ(desk.service().calls[2].replacesId, 0u) << "a new session starts a notification of its own";
}

TEST(DesktopNotifier, NoticesFasterThanTheServiceAnswersStillReplace)
{
    NotificationDesk desk;
    DesktopNotifier notifier(desk.client());
    QSignalSpy settled(&notifier, &DesktopNotifier::settled);

    // No event loop runs between these, so the first call is unanswered when the others come.
    notifier.show({QStringLiteral("Připojil se: Alena"), QString()});
    notifier.show({QStringLiteral("Odpojil se: Alena"), QString()});
    notifier.show({QStringLiteral("Připojil se: Bohdan"), QString()});
    ASSERT_TRUE(settled.wait(10000));

    ASSERT_EQ(desk.service().calls.size(), 2u) << "the notice overtaken while waiting is not shown";
    EXPECT_EQ(desk.service().calls[0].summary, "Připojil se: Alena");
    EXPECT_EQ(desk.service().calls[1].summary, "Připojil se: Bohdan");
    EXPECT_EQ(desk.service().calls[1].replacesId, 41u);
}

TEST(DesktopNotifier, ABusWithoutTheServiceShowsNothingAndFailsNothing)
{
    NotificationDesk desk(false);
    DesktopNotifier notifier(desk.client());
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
