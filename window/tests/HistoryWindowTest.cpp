/*
 * Fills a follow::SessionHistory by hand, shows it in a HistoryWindow and reads back what the
 * window's widgets display: the event list, the time online, the plot's player and range, the
 * completions and the clipboard. The usual path is to record loads, hand the history over with
 * setHistory, record more and call historyGrew, which is the window's only word that the history
 * has changed. The widgets are found by object name, and a missing one throws, which gtest reports
 * as a failure. List rows are compared as joined text, so order, wording and the form of the time
 * are checked together.
 */
#include "HistoryOnlineLabel.h"
#include "HistoryPlot.h"
#include "HistoryWindow.h"
#include "QtPrinting.h"
#include "RowName.h"
#include "SessionHistory.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QItemSelectionModel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// A local time, so that the list shows the clock the test wrote.
QDateTime at(const char* time)
{
    // The date is fixed, so a time on the next day has to be reached with addSecs. A text that
    // isn't HH:mm:ss gives an invalid time, which QDateTime turns into midnight without complaint.
    return QDateTime(QDate(2026, 12, 24), QTime::fromString(QString::fromLatin1(time), "HH:mm:ss"));
}

// Joins the display text of each row's cells with " | ", from the model the view uses, top row
// first. An empty cell still gets its separators: a failure, which has no name, reads "20:00:09 |
// | soubor nelze načíst".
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

// Throws instead of asserting, because an ASSERT can't leave a function that returns a reference.
QTreeView& eventsOf(HistoryWindow& window)
{
    auto* events = window.findChild<QTreeView*>("events");
    if (!events)
        throw std::runtime_error("no events list");
    return *events;
}

TEST(HistoryWindow, ListsTheEventsNewestFirstAndFollowsTheSession)
{
    // The history keeps four events. The first load names nobody and makes no event. Alena's
    // joining, the failure, two leavings and Bohdan's joining make five, so the first is dropped.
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
    // Within one load those who left stand above those who joined, each group in the order given,
    // though the list as a whole has the newest load on top.
    history.recordLoad(at("20:00:12"), 2, {"Bohdan"}, {"Alena", "Cyril"});
    // One call for two records: the window has to catch up on whatever was added since it last
    // looked, and on what the bound dropped.
    window.historyGrew();
    EXPECT_EQ(shownRows(events), QStringList({"20:00:12 | Alena | odpojil se",
                                              "20:00:12 | Cyril | odpojil se",
                                              "20:00:12 | Bohdan | připojil se",
                                              "20:00:09 |  | soubor nelze načíst"}))
        << "the bound of four has dropped the oldest event";
    EXPECT_TRUE(events.selectionModel()->selectedRows().isEmpty()) << "the selected event went with it";

    // Row 2 is Bohdan's joining. Dana's event goes in above it and moves it to row 3, while the
    // failure at the bottom falls out. A selection kept by row number would end up on Cyril.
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

    // The new history has one load and no names, so it has no events, and what the list showed
    // before must go.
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
    // Four seconds after 23:59:58 is 00:00:02 on the 25th. The event already in the list has to
    // change as well, from the clock alone to date and clock.
    history.recordLoad(at("23:59:58").addSecs(4), 0, {}, {"Alena"});
    window.historyGrew();
    EXPECT_EQ(shownRows(eventsOf(window)), QStringList({"25. 12. 2026 00:00:02 | Alena | odpojil se",
                                                        "24. 12. 2026 23:59:58 | Alena | připojil se"}));
}

TEST(HistoryWindow, CtrlCCopiesTheSelectedEventsAsTabSeparatedLines)
{
    // Makes three events: Bohdan's leaving in row 0, the failure in row 1 and Alena's joining in
    // row 2.
    follow::SessionHistory history;
    history.recordLoad(at("20:00:00"), 1, {}, {});
    history.recordLoad(at("20:00:05"), 2, {"Alena"}, {});
    history.recordFailure(at("20:00:07"));
    history.recordLoad(at("20:00:09"), 1, {}, {"Bohdan"});
    HistoryWindow window;
    window.setHistory(&history);
    window.show();
    window.activateWindow();
    // The key press needs the list to have the focus, and that needs an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTreeView& events = eventsOf(window);
    events.setFocus(Qt::OtherFocusReason);
    const QAbstractItemModel& model = *events.model();
    // Chosen bottom first: the lines still come in the list's order.
    events.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    events.selectionModel()->select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    events.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Emptied first, so that text left from before can't pass for the copy.
    QApplication::clipboard()->clear();

    // The failure's empty name leaves two tabs side by side, which keeps the columns in line when
    // pasted. The last line ends in a line feed too.
    QTest::keyClick(&events, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "20:00:09\tBohdan\todpojil se\n"
                                                 "20:00:07\t\tsoubor nelze načíst\n"
                                                 "20:00:05\tAlena\tpřipojil se\n");

    // Leaves rows 0 and 2 selected with a gap between them: the copy must take the selected rows,
    // not the stretch from the first to the last.
    events.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    QTest::keyClick(&events, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "20:00:09\tBohdan\todpojil se\n"
                                                 "20:00:05\tAlena\tpřipojil se\n");
}

} // namespace

namespace {

// Finds a child by type and object name. A child of that name but of another type counts as
// missing, and the exception says which name was looked for.
template <typename T>
T& childOf(HistoryWindow& window, const char* name)
{
    auto* child = window.findChild<T*>(name);
    if (!child)
        throw std::runtime_error(std::string("no ") + name);
    return *child;
}

// Alena on from 20:00:10 to 20:30:10 and again from 20:40:10, Aleš for ten minutes, a failure.
follow::SessionHistory evening()
{
    follow::SessionHistory history;
    history.recordLoad(at("20:00:00"), 0, {}, {});
    history.recordLoad(at("20:00:10"), 2, {"Alena", "Aleš"}, {});
    history.recordLoad(at("20:10:10"), 1, {}, {"Aleš"});
    history.recordFailure(at("20:20:00"));
    history.recordLoad(at("20:30:10"), 0, {}, {"Alena"});
    history.recordLoad(at("20:40:10"), 1, {"Alena"}, {});
    // Alena is still on at this last load, and her second session is counted up to it: 30 minutes
    // from 20:00:10 to 20:30:10 and 20 more from 20:40:10 to 21:00:10 make the 50 the table below
    // expects. The failure at 20:20:00 doesn't break the first session.
    history.recordLoad(at("21:00:10"), 1, {}, {});
    return history;
}

// What is typed into the player field and what three widgets then show. An empty online or drawn
// means that the label or the plot shows nobody.
struct PlayerCase {
    const char* name;
    const char* typed;
    QStringList rows;
    const char* online;
    const char* drawn; // whose sessions the plot draws
    friend void PrintTo(const PlayerCase& c, std::ostream* out) { *out << c.name; }
};

class HistoryWindowPlayer : public ::testing::TestWithParam<PlayerCase> {};

TEST_P(HistoryWindowPlayer, FiltersTheEventsAndShowsTheTimeOnline)
{
    const PlayerCase& c = GetParam();
    follow::SessionHistory history = evening();
    HistoryWindow window;
    window.setHistory(&history);
    childOf<QLineEdit>(window, "player").insert(QString::fromUtf8(c.typed)); // as typed: keyClicks takes ASCII only
    EXPECT_EQ(shownRows(eventsOf(window)), c.rows);
    EXPECT_EQ(childOf<QLabel>(window, "online").text(), QString::fromUtf8(c.online));
    // The plot gets the name as the session spells it, not as it was typed: "aleš" gives "Aleš".
    EXPECT_EQ(childOf<HistoryPlot>(window, "plot").player(), QString::fromUtf8(c.drawn));
}

// The event list matches a part of a name in either case, while the label and the plot want one
// whole name. So "ale" lists the events of both players but sums up nobody's time. The failure has
// no name and shows only while the field is empty.
INSTANTIATE_TEST_SUITE_P(
    Table, HistoryWindowPlayer,
    ::testing::Values(PlayerCase{"nobody typed: every event",
                                 "",
                                 {"20:40:10 | Alena | připojil se", "20:30:10 | Alena | odpojil se",
                                  "20:20:00 |  | soubor nelze načíst", "20:10:10 | Aleš | odpojil se",
                                  "20:00:10 | Alena | připojil se", "20:00:10 | Aleš | připojil se"},
                                 "",
                                 ""},
                      PlayerCase{"a whole name",
                                 "Alena",
                                 {"20:40:10 | Alena | připojil se", "20:30:10 | Alena | odpojil se",
                                  "20:00:10 | Alena | připojil se"},
                                 "celkem online: 50 min",
                                 "Alena"},
                      PlayerCase{"a name in another case",
                                 "aleš",
                                 {"20:10:10 | Aleš | odpojil se", "20:00:10 | Aleš | připojil se"},
                                 "celkem online: 10 min",
                                 "Aleš"},
                      PlayerCase{"a part of two names: their events, nobody's sessions",
                                 "ale",
                                 {"20:40:10 | Alena | připojil se", "20:30:10 | Alena | odpojil se",
                                  "20:10:10 | Aleš | odpojil se", "20:00:10 | Alena | připojil se",
                                  "20:00:10 | Aleš | připojil se"},
                                 "",
                                 ""},
                      PlayerCase{"a name never seen", "Cyril", {}, "", ""}),
    testsupport::nameOfRow);

TEST(HistoryWindow, AFilteredListFollowsTheSessionAndCompletesTheNames)
{
    follow::SessionHistory history = evening();
    HistoryWindow window;
    window.setHistory(&history);
    auto& player = childOf<QLineEdit>(window, "player");
    ASSERT_NE(player.completer(), nullptr);
    // Alena joined twice but is offered once, so the evening gives two names.
    EXPECT_EQ(player.completer()->model()->rowCount(), 2);
    player.setText("Bohdan");
    EXPECT_TRUE(shownRows(eventsOf(window)).isEmpty());

    // Bohdan joins at 21:00:20 and the last load is at 21:00:30, hence the 10 seconds below.
    // Cyril's joining moves that end forward but must not get into the list filtered for Bohdan.
    history.recordLoad(at("21:00:20"), 2, {"Bohdan"}, {});
    history.recordLoad(at("21:00:30"), 3, {"Cyril"}, {});
    window.historyGrew();
    EXPECT_EQ(shownRows(eventsOf(window)), QStringList({"21:00:20 | Bohdan | připojil se"}));
    EXPECT_EQ(childOf<QLabel>(window, "online").text(), "celkem online: 10 s") << "on till the last load";
    EXPECT_EQ(player.completer()->model()->rowCount(), 4) << "the new names complete too";
}

TEST(HistoryWindow, TheRangeButtonsSetThePlotsRangeAndAZoomLeavesThemAll)
{
    follow::SessionHistory history = evening();
    HistoryWindow window;
    window.setHistory(&history);
    auto& plot = childOf<HistoryPlot>(window, "plot");
    // The window isn't shown here, so the plot gets a size by hand; the zoom below takes its
    // position from the plot area.
    plot.resize(600, 240);
    EXPECT_TRUE(childOf<QToolButton>(window, "rangeAll").isChecked()) << "the whole session at first";
    struct Row {
        const char* button;
        HistoryPlot::Range range;
    };
    // The whole range comes last although its button is checked from the start: by then another
    // one has been chosen, so the click has something to change.
    for (const Row& row : {Row{"range1h", HistoryPlot::Range::Hour}, Row{"range24h", HistoryPlot::Range::Day},
                           Row{"range7d", HistoryPlot::Range::Week}, Row{"range30d", HistoryPlot::Range::Month},
                           Row{"rangeAll", HistoryPlot::Range::Whole}}) {
        auto& button = childOf<QToolButton>(window, row.button);
        button.click();
        EXPECT_EQ(plot.range(), row.range) << row.button;
        EXPECT_TRUE(button.isChecked()) << row.button;
    }
    // Zooms about the middle of the area. The view is then none of the five ranges, and a button
    // left checked would claim one.
    plot.zoomAt(plot.plotArea().center().x(), 0.5);
    for (const char* name : {"range1h", "range24h", "range7d", "range30d", "rangeAll"})
        EXPECT_FALSE(childOf<QToolButton>(window, name).isChecked()) << name;
}

} // namespace

namespace {

TEST(HistoryWindow, AFilteredListLosesTheEventsTheBoundDropsAndKeepsTheSelection)
{
    // The bound of three counts the events of all players, not those the filter shows. Alena's and
    // Bohdan's joining and Alena's leaving fill it; Cyril's joining then drops Alena's first
    // event, and her return drops Bohdan's.
    follow::SessionHistory history(3);
    history.recordLoad(at("20:00:00"), 0, {}, {});
    history.recordLoad(at("20:00:01"), 2, {"Alena", "Bohdan"}, {});
    HistoryWindow window;
    window.setHistory(&history);
    childOf<QLineEdit>(window, "player").setText("Alena");
    QTreeView& events = eventsOf(window);
    ASSERT_EQ(shownRows(events), QStringList({"20:00:01 | Alena | připojil se"}));

    history.recordLoad(at("20:00:02"), 1, {}, {"Alena"});
    window.historyGrew();
    // Row 0 is Alena's leaving. The next update adds a row above it and takes one away below it,
    // and the selection has to follow the event to row 1.
    events.selectionModel()->select(events.model()->index(0, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    history.recordLoad(at("20:00:03"), 2, {"Cyril"}, {});
    history.recordLoad(at("20:00:04"), 3, {"Alena"}, {});
    window.historyGrew();
    EXPECT_EQ(shownRows(events), QStringList({"20:00:04 | Alena | připojil se", "20:00:02 | Alena | odpojil se"}))
        << "her first event is past the bound of three";
    ASSERT_EQ(events.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(events.selectionModel()->selectedRows().front().row(), 1) << "her leaving stays selected";

    // Clearing the field brings back Cyril's event, which came while the filter hid it.
    childOf<QLineEdit>(window, "player").clear();
    EXPECT_EQ(shownRows(events), QStringList({"20:00:04 | Alena | připojil se", "20:00:03 | Cyril | připojil se",
                                              "20:00:02 | Alena | odpojil se"}))
        << "no name, every event kept";
}

} // namespace

namespace {

// Alena on for 1 h 12 min of a two-hour session: the longest text the label shows here.
follow::SessionHistory longEvening()
{
    // From 19:30:00 to 20:42:00 is 72 minutes, shown as 1 h 12 min. The loads at both ends name
    // nobody and only stretch the session to two hours.
    follow::SessionHistory history;
    history.recordLoad(at("19:00:00"), 0, {}, {});
    history.recordLoad(at("19:30:00"), 1, {"Alena"}, {});
    history.recordLoad(at("20:42:00"), 0, {}, {"Alena"});
    history.recordLoad(at("21:00:00"), 0, {}, {});
    return history;
}

struct WidthCase {
    const char* name;
    int width; // the window's, once shown; 0 for the width it opens at
    bool whole; // the label's whole text shown
    friend void PrintTo(const WidthCase& c, std::ostream* out) { *out << c.name; }
};

class HistoryWindowWidth : public ::testing::TestWithParam<WidthCase> {};

// A player's time online appears and goes beside the player field: the window keeps its width,
// and what doesn't fit in the row is cut, its whole text in the tooltip.
TEST_P(HistoryWindowWidth, StaysAsWideWhenTheTimeOnlineShows)
{
    const WidthCase& c = GetParam();
    follow::SessionHistory history = longEvening();
    HistoryWindow window;
    window.setHistory(&history);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (c.width > 0) {
        // A width of 1 is raised to the least the layout allows, so that row tests the narrowest
        // window a user can get. The events are then processed so that the width read next is the
        // settled one.
        window.resize(std::max(c.width, window.minimumSizeHint().width()), window.height());
        QApplication::processEvents();
    }
    const int before = window.width();
    auto& online = childOf<QLabel>(window, "online");
    childOf<QLineEdit>(window, "player").setText("Alena");
    QApplication::processEvents();
    EXPECT_EQ(online.text(), "celkem online: 1 h 12 min");
    EXPECT_EQ(window.width(), before) << "the window didn't widen by itself";
    // The label's text stays whole, and shownText gives what fits in the row. The cast to a
    // reference throws if the widget is of another class.
    const auto& label = dynamic_cast<const HistoryOnlineLabel&>(online);
    const QString shown = label.shownText();
    // Measured in the label's own font against the room inside its margins: what it claims to show
    // must really fit.
    EXPECT_LE(online.fontMetrics().horizontalAdvance(shown), online.contentsRect().width()) << shown.toStdString();
    EXPECT_EQ(shown == online.text(), c.whole) << shown.toStdString();
    // The tooltip is set only where something is cut; with the whole text in sight it is empty.
    EXPECT_EQ(online.toolTip(), c.whole ? QString() : online.text()) << "the whole text where it is cut";
    if (!c.whole) {
        // A cut text takes one of two forms: the time without the words before it or, where even
        // that doesn't fit, a text ending in an ellipsis.
        EXPECT_TRUE(shown == "1 h 12 min" || shown.endsWith(u'…')) << shown.toStdString();
    }

    childOf<QLineEdit>(window, "player").clear();
    QApplication::processEvents();
    // The width is compared with the one from before the name was typed, so a window that grew and
    // shrank again with the label would be caught by the earlier check, and one that only shrank
    // by this one.
    EXPECT_EQ(window.width(), before) << "nor narrowed when it went";
    EXPECT_EQ(label.shownText(), "");
}

// The first two widths must have room for the whole text. The last must not, so a smaller least
// width or a shorter text could call for other rows.
INSTANTIATE_TEST_SUITE_P(Table, HistoryWindowWidth,
                         ::testing::Values(WidthCase{"as it opens", 0, true}, WidthCase{"wide", 1000, true},
                                           WidthCase{"narrowed to its least", 1, false}),
                         testsupport::nameOfRow);

} // namespace
