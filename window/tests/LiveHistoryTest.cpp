/*
 * Drives a LiveHistory directly, with no roster file and no main form: the tests hand it loads and
 * failures at made-up times one second apart. They then read back what reached the notification
 * service, the points kept and the event list of the history window. Each test calls
 * startSession() before its first record; the second calls it again to see the open window
 * emptied.
 */
#include "HistoryWindow.h"
#include "LiveHistory.h"
#include "NotificationService.h"
#include "QtPrinting.h"

#include <QAbstractItemModel>
#include <QSignalSpy>
#include <QTreeView>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'798'000'000);

TEST(LiveHistory, TellsTheDesktopOnlyAboutWatchedPlayers)
{
    // The bus getter captures the desk by reference, so the desk is declared first and outlives
    // the history.
    NotificationDesk desk;
    QWidget main;
    LiveHistory live(&main, [&desk] { return desk.client(); });
    QSignalSpy notified(&desk.service(), &NotificationService::notified);
    live.setWatched("Alena", true);
    live.setWatched("Bohdan", true);

    live.startSession();
    live.recordLoad(kStart, 1, {}, {});
    live.recordLoad(kStart.addSecs(1), 2, {"Ota"}, {});
    live.recordLoad(kStart.addSecs(2), 4, {"Alena", "Cyril", "Bohdan"}, {"Ota"});
    ASSERT_TRUE(notified.wait(10000));
    ASSERT_EQ(desk.service().calls.size(), 1u) << "nobody watched came before";
    EXPECT_EQ(desk.service().calls[0].summary, "Připojil se: Alena, Bohdan");

    live.setWatched("Bohdan", false);
    live.recordFailure(kStart.addSecs(3));
    live.recordLoad(kStart.addSecs(4), 2, {}, {"Bohdan", "Alena"});
    ASSERT_TRUE(notified.wait(10000));
    ASSERT_EQ(desk.service().calls.size(), 2u);
    EXPECT_EQ(desk.service().calls[1].summary, "Odpojil se: Alena") << "Bohdan is no longer watched";
    EXPECT_EQ(desk.service().calls[1].replacesId, 41u);
    // The four loads and the one failure each leave a point.
    EXPECT_EQ(live.history().points().size(), 5u);
}

TEST(LiveHistory, ANewSessionStartsANewHistoryInTheOpenWindow)
{
    NotificationDesk desk(false);
    QWidget main;
    LiveHistory live(&main, [&desk] { return desk.client(); });
    EXPECT_FALSE(live.hasSession());
    live.startSession();
    live.recordLoad(kStart, 1, {}, {});
    live.recordLoad(kStart.addSecs(1), 2, {"Ota"}, {});
    live.showWindow();
    HistoryWindow* window = live.historyWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->parentWidget(), &main);
    const QAbstractItemModel& events = *window->findChild<QTreeView*>("events")->model();
    // The first load brings nobody in or out, so the two loads make one event, Ota's.
    EXPECT_EQ(events.rowCount(), 1);

    live.recordLoad(kStart.addSecs(2), 3, {"Ivo"}, {});
    EXPECT_EQ(events.rowCount(), 2) << "the open window follows the session";
    // The newest event stands at row 0, with the player's name in column 1.
    EXPECT_EQ(events.index(0, 1).data().toString(), "Ivo");

    live.startSession();
    EXPECT_TRUE(live.history().empty());
    EXPECT_EQ(events.rowCount(), 0);
    live.showWindow();
    EXPECT_EQ(live.historyWindow(), window) << "Ctrl+H again brings the same window forward";
}

} // namespace
