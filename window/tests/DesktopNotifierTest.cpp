/*
 * Drives a DesktopNotifier against the recording service of a NotificationDesk and checks the
 * calls that reached it. The usual path is a desk, a notifier on desk.client(), a QSignalSpy on
 * settled, then show() and a wait for the signal before the recorded calls are read. Other cases
 * take the service or the whole bus away, where settled still has to come. Two tests change
 * DBUS_SESSION_BUS_ADDRESS, which the whole test process shares, so they put back what they found.
 */
#include "DesktopNotifier.h"
#include "NotificationService.h"
#include "QtPrinting.h"
#include "RowName.h"
#include "WatchList.h"

#include <QDBusConnection>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

TEST(DesktopNotifier, EachNoticeOfASessionReplacesTheOneBefore)
{
    // Declared before the notifier, so it is destroyed after it and the bus end outlives its user.
    NotificationDesk desk;
    DesktopNotifier notifier(desk.client());
    QSignalSpy settled(&notifier, &DesktopNotifier::settled);

    notifier.show({QStringLiteral("Připojil se: Alena, Bohdan"), QString()});
    // QSignalSpy::wait() runs the event loop and counts only signals emitted after it began.
    // Waiting here lets the answer to the first call come back before the next notice goes out,
    // which is the unhurried case; the test below covers the hurried one.
    ASSERT_TRUE(settled.wait(10000));
    notifier.show({QStringLiteral("Připojil se: Cyril"), QStringLiteral("Odpojil se: Alena")});
    ASSERT_TRUE(settled.wait(10000));
    // Makes the notifier drop the id it would replace: the third call goes out with 0, although
    // the first two shared one notification.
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
    // 41 is the id the first call was answered with. In the notification protocol a replaces id of
    // 0, as in the first and third calls, asks for a new notification.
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
    // Waits behind the unanswered first call and is itself replaced by the next notice. Of three
    // notices the service gets the first and the last, and the last can still carry the id 41
    // because it is sent only after that id is known.
    notifier.show({QStringLiteral("Odpojil se: Alena"), QString()});
    notifier.show({QStringLiteral("Připojil se: Bohdan"), QString()});
    // One wait covers all three notices: by the time settled comes, the second call has been
    // recorded too.
    ASSERT_TRUE(settled.wait(10000));

    ASSERT_EQ(desk.service().calls.size(), 2u) << "the notice overtaken while waiting is not shown";
    EXPECT_EQ(desk.service().calls[0].summary, "Připojil se: Alena");
    EXPECT_EQ(desk.service().calls[1].summary, "Připojil se: Bohdan");
    EXPECT_EQ(desk.service().calls[1].replacesId, 41u);
}

TEST(DesktopNotifier, ABusWithoutTheServiceShowsNothingAndFailsNothing)
{
    // The bus runs but nobody on it offers notifications, so the call ends with an error reply.
    // The second show() checks that such an error leaves the notifier able to take another notice
    // and settle again.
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
    // Taken while the variable is unset, and the variable is put back before the first check, so a
    // failed check can't leave the changed environment to later tests.
    const QDBusConnection none = DesktopNotifier::sessionBus();
    // qgetenv() gives a null array for an unset variable, which then stays unset instead of
    // becoming empty.
    if (!saved.isNull())
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    EXPECT_FALSE(none.isConnected()) << "outside a session no bus is started";

    DesktopNotifier notifier(none);
    QSignalSpy settled(&notifier, &DesktopNotifier::settled);
    notifier.show({QStringLiteral("Připojil se: Alena"), QString()});
    // Read without running the event loop: with no connection, show() emits settled before it
    // returns. A wait() would miss that signal, since it came earlier.
    EXPECT_EQ(settled.count(), 1) << "settled at once, without waiting for anything";
}

// The guard run before the toolkit: an address is named only where none was, and the one it
// names gives no connection; a bus named by the session stays.
TEST(DesktopNotifier, TheGuardAgainstALaunchedBusKeepsAGivenAddress)
{
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Kept beside the value so that a variable that was set but empty is put back as empty, not
    // removed.
    const bool wasSet = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    struct Case {
        const char* name;
        // No value means the variable is unset before the guard runs, which is a different start
        // from an empty one; both must end as "disabled:".
        std::optional<QByteArray> before;
        QByteArray after;
    };
    // Only the text matters here. The row with this address checks that the guard leaves it as it
    // is, and no connection to it is tried.
    const QByteArray given("unix:path=/nonexistent/bus");
    for (const Case& c : {Case{"unset", std::nullopt, "disabled:"}, Case{"empty", QByteArray(""), "disabled:"},
                          Case{"a session's", given, given}}) {
        if (c.before)
            qputenv("DBUS_SESSION_BUS_ADDRESS", *c.before);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        DesktopNotifier::neverLaunchABus();
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), c.after) << c.name;
        if (c.after == "disabled:") {
            EXPECT_FALSE(DesktopNotifier::sessionBus().isConnected()) << c.name;
        }
    }
    if (wasSet)
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// What reaches the desktop when watched players with hostile or huge names come and go: the
// notice bounded, its body escaped where the service reads markup and plain where it doesn't.
struct DeliveredCase {
    const char* name;
    bool markup; // the service advertises body-markup
    // These names and those in left are both the watched names and the ones that come or go. The
    // expected summary and body are what the service receives, after any cutting and escaping.
    QStringList joined;
    QStringList left;
    QString summary;
    QString body;
    friend void PrintTo(const DeliveredCase& c, std::ostream* out) { *out << c.name; }
};

class DesktopNotifierDelivers : public ::testing::TestWithParam<DeliveredCase> {};

TEST_P(DesktopNotifierDelivers, WhatTheServiceShows)
{
    const DeliveredCase& c = GetParam();
    NotificationDesk desk;
    // Changed before the notifier exists, so whenever it asks, it finds a service without
    // body-markup.
    if (!c.markup)
        desk.service().capabilities = {QStringLiteral("body"), QStringLiteral("actions")};
    DesktopNotifier notifier(desk.client());
    QSignalSpy settled(&notifier, &DesktopNotifier::settled);
    // Watches every name of the case, so noticeFor() has no reason to drop one. In the row of 506
    // players the first six stand in both lists, so the watch list is given 512 names with six
    // repeats.
    const follow::WatchList watched(c.joined + c.left);
    const std::optional<follow::WatchList::Notice> notice = watched.noticeFor(c.joined, c.left);
    ASSERT_TRUE(notice);
    notifier.show(*notice);
    ASSERT_TRUE(settled.wait(10000));
    ASSERT_EQ(desk.service().calls.size(), 1u);
    EXPECT_EQ(desk.service().calls[0].summary, c.summary);
    EXPECT_EQ(desk.service().calls[0].body, c.body);
}

// Counts from 1, so numbered(506).mid(0, 6) is "Hráč 1" to "Hráč 6".
QStringList numbered(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.push_back(QStringLiteral("Hráč %1").arg(i));
    return names;
}

// The long lists show the limit of five names: 506 joined give five and "501 dalších", six left
// give five and "1 dalších". The 15 MiB name is cut to kNameLength characters and an ellipsis
// before it is escaped, so the bound counts characters of the name and no entity is cut in half;
// the escaped name is then four times as long.
INSTANTIATE_TEST_SUITE_P(
    Table, DesktopNotifierDelivers,
    ::testing::Values(
        DeliveredCase{"a link and a picture in the body are escaped for a markup service", true, {"Ota"},
                      {R"(<a href="file:///etc/passwd">x</a>)", R"(<img src="/etc/passwd"/>)"},
                      "Připojil se: Ota",
                      "Odpojil se: &lt;a href=&quot;file:///etc/passwd&quot;&gt;x&lt;/a&gt;, "
                      "&lt;img src=&quot;/etc/passwd&quot;/&gt;"},
        DeliveredCase{"ampersands and both quotes too", true, {"Ota"}, {R"(Tom & 'Jerry' "T")"}, "Připojil se: Ota",
                      "Odpojil se: Tom &amp; &apos;Jerry&apos; &quot;T&quot;"},
        DeliveredCase{"the summary is plain text even for a markup service", true, {"<b>Ota</b> & Eva"}, {},
                      "Připojil se: <b>Ota</b> & Eva", ""},
        DeliveredCase{"a service without markup gets the names as written", false, {"Ota"},
                      {R"(<img src="/etc/passwd"/> & co)"}, "Připojil se: Ota",
                      R"(Odpojil se: <img src="/etc/passwd"/> & co)"},
        DeliveredCase{"a line break in a name keeps the summary one line", true, {"Ala\nOdpojil se: Ota"}, {},
                      "Připojil se: Ala Odpojil se: Ota", ""},
        DeliveredCase{"506 players at once: five named, the rest counted", true, numbered(506), numbered(506).mid(0, 6),
                      "Připojil se: Hráč 1, Hráč 2, Hráč 3, Hráč 4, Hráč 5 a 501 dalších",
                      "Odpojil se: Hráč 1, Hráč 2, Hráč 3, Hráč 4, Hráč 5 a 1 dalších"},
        DeliveredCase{"a name of 15 MiB is cut, then escaped", true, {"Ota"}, {QString(15 * 1024 * 1024, u'<')},
                      "Připojil se: Ota",
                      "Odpojil se: " + QStringLiteral("&lt;").repeated(follow::WatchList::kNameLength) + u'…'}),
    testsupport::nameOfRow);

// Escaping isn't idempotent: the "&amp;" already in the text becomes "&amp;amp;", so a text must
// pass through it exactly once.
TEST(DesktopNotifier, EscapesForTheNotificationMarkup)
{
    EXPECT_EQ(DesktopNotifier::escapedForMarkup(QStringLiteral(R"(<a href='x'>&amp;"</a>)")),
              QStringLiteral("&lt;a href=&apos;x&apos;&gt;&amp;amp;&quot;&lt;/a&gt;"));
    // Accented letters and the line break come through unchanged; making a name fit one line isn't
    // done here.
    EXPECT_EQ(DesktopNotifier::escapedForMarkup(QStringLiteral("Šárka\nOta")), QStringLiteral("Šárka\nOta"));
}

} // namespace
