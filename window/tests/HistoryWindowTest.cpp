#include "HistoryWindow.h"
#include "QtPrinting.h"
#include "SessionHistory.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// A local time, so that the list shows the clock the test wrote.
QDateTime at(const char* time)
{
    return QDateTime(QDate(2026, 12, 24), QTime::fromString(QString::fromLatin1(time), "HH:mm:ss"));
}

QStringList shownRows(const QTreeView& events)
{
    QStringList rows;
    const QAbstractItemModel& model = *events.model();
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells.push_back(model.index(row, column).data().toString());
        rows.push_back(cells.join(" | "));
    }
    return rows;
}

QTreeView& eventsOf(HistoryWindow& window)
{
    auto* events = window.findChild<QTreeView*>("events");
    if (!events)
        throw std::runtime_error("no events list");
    return *events;
}

TEST(HistoryWindow, ListsTheEventsNewestFirstAndFollowsTheSession)
{
    follow::SessionHistory history(4);
    history.recordLoad(at("20:00:00"), 2, {}, {});
    history.recordLoad(at("20:00:05"), 3, {"Alena"}, {});
    HistoryWindow window;
    window.setHistory(&history);
    QTreeView& events = eventsOf(window);
    EXPECT_EQ(shownRows(events), QStringList({"20:00:05 | Alena | připojil se"}));
    events.selectionModel()->select(events.model()->index(0, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    history.recordFailure(at("20:00:09"));
    history.recordLoad(at("20:00:12"), 2, {"Bohdan"}, {"Alena", "Cyril"});
    window.historyGrew();
    EXPECT_EQ(shownRows(events), QStringList({"20:00:12 | Alena | odpojil se",
                                              "20:00:12 | Cyril | odpojil se",
                                              "20:00:12 | Bohdan | připojil se",
                                              "20:00:09 |  | soubor nelze načíst"}))
        << "the bound of four has dropped the oldest event";
    EXPECT_TRUE(events.selectionModel()->selectedRows().isEmpty()) << "the selected event went with it";

    events.selectionModel()->select(events.model()->index(2, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    history.recordLoad(at("20:00:15"), 3, {"Dana"}, {});
    window.historyGrew();
    EXPECT_EQ(shownRows(events), QStringList({"20:00:15 | Dana | připojil se",
                                              "20:00:12 | Alena | odpojil se",
                                              "20:00:12 | Cyril | odpojil se",
                                              "20:00:12 | Bohdan | připojil se"}));
    ASSERT_EQ(events.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(events.selectionModel()->selectedRows().front().row(), 3)
        << "Bohdan stays selected as a new event comes on top and the oldest goes";

    follow::SessionHistory next;
    next.recordLoad(at("21:00:00"), 1, {}, {});
    window.setHistory(&next);
    EXPECT_TRUE(shownRows(events).isEmpty()) << "a new session starts an empty list";
}

TEST(HistoryWindow, ASessionOverMidnightShowsTheDates)
{
    follow::SessionHistory history;
    history.recordLoad(at("23:59:58"), 1, {"Alena"}, {});
    HistoryWindow window;
    window.setHistory(&history);
    history.recordLoad(at("23:59:58").addSecs(4), 0, {}, {"Alena"});
    window.historyGrew();
    EXPECT_EQ(shownRows(eventsOf(window)), QStringList({"25. 12. 2026 00:00:02 | Alena | odpojil se",
                                                        "24. 12. 2026 23:59:58 | Alena | připojil se"}));
}

TEST(HistoryWindow, CtrlCCopiesTheSelectedEventsAsTabSeparatedLines)
{
    follow::SessionHistory history;
    history.recordLoad(at("20:00:00"), 1, {}, {});
    history.recordLoad(at("20:00:05"), 2, {"Alena"}, {});
    history.recordFailure(at("20:00:07"));
    history.recordLoad(at("20:00:09"), 1, {}, {"Bohdan"});
    HistoryWindow window;
    window.setHistory(&history);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTreeView& events = eventsOf(window);
    events.setFocus(Qt::OtherFocusReason);
    const QAbstractItemModel& model = *events.model();
    // Chosen bottom first: the lines still come in the list's order.
    events.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    events.selectionModel()->select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    events.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::clipboard()->clear();

    QTest::keyClick(&events, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "20:00:09\tBohdan\todpojil se\n"
                                                 "20:00:07\t\tsoubor nelze načíst\n"
                                                 "20:00:05\tAlena\tpřipojil se\n");

    events.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    QTest::keyClick(&events, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "20:00:09\tBohdan\todpojil se\n"
                                                 "20:00:05\tAlena\tpřipojil se\n");
}

} // namespace
