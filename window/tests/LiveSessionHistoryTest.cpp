/*
 * Checks the history, the watch bells and the closing keys through the main form: a test writes a
 * roster, goes live and reloads, then reads the history window's list, the painted rows or the
 * desktop's notifications. HistoryHarness, with failures noted in a list, serves the tests that
 * need no failure box; the tests on the box and on the closing keys build a plain FormHarness,
 * where the real box shows. Where a box or the program's own loop blocks the test, the key or
 * click is queued beforehand and runs inside that loop.
 */
#include "HistoryWindow.h"
#include "LiveHarness.h"
#include "LiveHistory.h"
#include "PlayerItemDelegate.h"
#include "QtPrinting.h"
#include "RowName.h"
#include "ServerWrites.h"
#include "WatchMark.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <ostream>

namespace {

using testsupport::writeFile;


// Adds to the live harness a look at the two places where a session shows: the history window's
// events as text, and the bell painted in a row.
class HistoryHarness : public LiveHarness {
public:
    // No player limit is passed on, so these rosters carry neither owner nor limit, just the
    // server's name and the players.
    HistoryHarness() : LiveHarness([](const QStringList& names) { return liveRosterOf(names); }) {}
    [[nodiscard]] HistoryWindow* historyWindow() const { return form->findChild<HistoryWindow*>("historyWindow"); }
    // Joins column 1, the player, and column 2, what happened, with a space; an event without a
    // player therefore begins with that space. The history window must have been opened before, as
    // its list is used without a check for null.
    [[nodiscard]] QStringList events() const
    {
        QStringList lines;
        const QAbstractItemModel& model = *historyWindow()->findChild<QTreeView*>("events")->model();
        for (int row = 0; row < model.rowCount(); ++row)
            lines.push_back(model.index(row, 1).data().toString() + u' ' + model.index(row, 2).data().toString());
        return lines;
    }

    // Whether the row's bell slot shows the bell's fill.
    [[nodiscard]] bool showsBell(int row) const
    {
        list()->viewport()->update();
        // The conversion to RGB32 gives every pixel full alpha, so that it can be compared with
        // the colour's rgb() as a plain number. The slot's coordinates serve as pixel coordinates,
        // which agree at a device pixel ratio of 1.
        const QImage grabbed = list()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect slot = PlayerItemDelegate::watchMarkRect(list()->visualRect(rows()->index(row, 0)));
        // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
        // comparison with <=.
        for (int y = slot.top(); y <= slot.bottom(); ++y)
            for (int x = slot.left(); x <= slot.right(); ++x)
                if (grabbed.pixel(x, y) == watchmark::colour().rgb())
                    return true;
        return false;
    }
};

TEST(LiveSessionHistory, WithoutTheLiveViewNothingOfItShows)
{
    HistoryHarness window;
    window.load(sampleRoster());
    QTest::keyClick(window.form.get(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(window.historyWindow(), nullptr) << "Ctrl+H opens nothing before a live session";
    QMenu* menu = window.menuOver(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(window.control<QAction>("watchAction")->isVisible()) << "no watching outside the live view";
    EXPECT_FALSE(window.control<QAction>("historyAction")->isVisible()) << "no history before a live session";
    menu->hide();
}

// The last count holds up to now while live, and up to the moment the live view was switched off
// once it is: the ended session's plot must not go on growing.
TEST(LiveSessionHistory, SwitchingTheLiveViewOffEndsTheSessionsLastCount)
{
    HistoryHarness window;
    window.goLive({"Alena", "Bohdan"});
    // Held as a reference across the switch-off, so that the checks below see the same history
    // gain its end.
    const follow::SessionHistory& history = window.form->liveHistory()->history();
    EXPECT_FALSE(history.ended()) << "a session going on has no end";
    // The exact end can't be known here, so it is bracketed by the clock read before the
    // switch-off and again after it.
    const QDateTime before = QDateTime::currentDateTime();
    window.form->setLive(false);
    ASSERT_TRUE(history.ended());
    EXPECT_GE(*history.ended(), before);
    EXPECT_LE(*history.ended(), QDateTime::currentDateTime());
    window.form->setLive(true);
    EXPECT_FALSE(window.form->liveHistory()->history().ended()) << "switched on again, a new session goes on";
}

TEST(LiveSessionHistory, TheLiveSessionFeedsTheHistoryAndANewSessionStartsAnew)
{
    HistoryHarness window;
    window.goLive({"Alena", "Bohdan"});
    QTest::keyClick(window.form.get(), Qt::Key_H, Qt::ControlModifier);
    HistoryWindow* history = window.historyWindow();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    EXPECT_TRUE(window.events().isEmpty()) << "the first load is a point, not an event";

    ASSERT_TRUE(window.reload({"Cyril", "Alena"}));
    // Alena is in both rosters, so the reload gives two events, and of one load the player who
    // left is listed above the one who joined.
    EXPECT_EQ(window.events(), QStringList({"Bohdan odpojil se", "Cyril připojil se"}));
    ASSERT_TRUE(window.reload({"Alena", "Cyril"}));
    EXPECT_EQ(window.events().size(), 2) << "a reordered roster is no event";
    writeFile(window.file, "<vardello><players><player><name>cut");
    EXPECT_FALSE(window.form->reloadLive());
    EXPECT_EQ(window.events().front(), " soubor nelze načíst: chybné XML na řádku 1");
    ASSERT_TRUE(window.reload({"Alena"}));
    // The last good load held Alena and Cyril, so Cyril alone has left. With the two events of the
    // first reload and the failure this makes the four counted below.
    EXPECT_EQ(window.events().front(), "Cyril odpojil se") << "set against the last good load";

    window.form->setLive(false);
    EXPECT_EQ(window.events().size(), 4) << "switched off, the history stays to be read";
    window.form->setLive(true);
    EXPECT_TRUE(window.events().isEmpty()) << "switched on again, a new session";
    EXPECT_EQ(window.historyWindow(), history);

    // Dana's joining gives the new session an event, so that the list has something to lose when
    // the other file is loaded.
    ASSERT_TRUE(window.reload({"Alena", "Dana"}));
    const QString other = window.folder.filePath(QStringLiteral("other.xml"));
    writeFile(other, liveRosterOf({"Ema"}));
    window.load(other);
    EXPECT_TRUE(window.events().isEmpty()) << "another file, a new session";
}

TEST(LiveSessionHistory, WatchedPlayersAreMarkedAndToldToTheDesktop)
{
    // The form keeps a getter that refers to the desk, so the desk is declared before the window
    // and destroyed after it.
    NotificationDesk desk;
    HistoryHarness window;
    window.notifyThrough(desk);
    window.form->watchPlayers({"Alena"});
    QSignalSpy notified(&desk.service(), &NotificationService::notified);
    window.goLive({"Ota"});

    ASSERT_TRUE(window.reload({"Ota", "Alena"}));
    // wait() takes in only signals that come while it runs the loop. Nothing that runs the event
    // loop may stand between the reload and this wait, or the notification could slip past it.
    ASSERT_TRUE(notified.wait(10000));
    ASSERT_EQ(desk.service().calls.size(), 1u);
    EXPECT_EQ(desk.service().calls[0].summary, "Připojil se: Alena");
    EXPECT_TRUE(window.showsBell(1)) << "Alena's row carries the bell";
    EXPECT_FALSE(window.showsBell(0));

    QMenu* menu = window.menuOver(0);
    ASSERT_NE(menu, nullptr);
    auto* watch = window.control<QAction>("watchAction");
    EXPECT_TRUE(watch->isVisible());
    EXPECT_EQ(watch->text(), "Upozornit, až se připojí: Ota") << "Ota is not watched yet";
    EXPECT_TRUE(window.control<QAction>("historyAction")->isVisible());
    EXPECT_EQ(window.control<QAction>("historyAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    menu->hide();
    // The menu is already hidden, yet the action still applies to the player it was last opened
    // over: Ota here, and Alena at the second trigger.
    watch->trigger();
    ASSERT_NE(window.menuOver(1), nullptr);
    EXPECT_EQ(watch->text(), "Neupozorňovat: Alena") << "Alena is watched from the command line";
    window.control<QMenu>("listMenu")->hide();
    watch->trigger();

    // Ota and Alena both leave with this load, so the summary shows whose watch is on after the
    // two triggers.
    ASSERT_TRUE(window.reload({"Bohdan"}));
    ASSERT_TRUE(notified.wait(10000));
    ASSERT_EQ(desk.service().calls.size(), 2u);
    EXPECT_EQ(desk.service().calls[1].summary, "Odpojil se: Ota") << "Ota watched from the menu, Alena let go";
    EXPECT_EQ(desk.service().calls[1].replacesId, 41u);

    ASSERT_TRUE(window.reload({"Alena", "Ota"}));
    EXPECT_TRUE(window.showsBell(1)) << "Ota's row carries the bell now";
    EXPECT_FALSE(window.showsBell(0)) << "and Alena's no longer";
    window.form->setLive(false);
    EXPECT_FALSE(window.showsBell(0)) << "the bells are the live view's";
    EXPECT_FALSE(window.showsBell(1));
}

} // namespace

namespace {

// A click as the window system delivers it, where a modal box can block it.
void clickThroughTheWindowSystem(QWidget* widget, QPoint at)
{
    // The overload for a window sends the click in at the top, where modality is looked at; the
    // one for a widget would hand the event straight to the widget. The point is therefore mapped
    // from the widget to its top-level window, which must have been shown to have a handle.
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {}, widget->mapTo(widget->window(), at));
}

// The failure box holds the main window only: the history window beside it stays usable while
// the box is up, and the main window takes no click until the box is closed.
TEST(LiveSessionHistory, TheFailureBoxBlocksOnlyTheMainWindow)
{
    // A plain FormHarness, because LiveHarness puts its own list of messages in place of the box
    // this test is about.
    FormHarness window;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("roster.xml"));
    writeFile(file, liveRosterOf({"Alena"}));
    window.edit()->setText(file);
    window.form->setLive(true);
    writeFile(file, liveRosterOf({"Bohdan", "Cyril"}));
    ASSERT_TRUE(window.form->reloadLive());
    window.form->setLive(false); // the history stays to be read; the next load is a plain one
    window.form->showHistory();
    auto* history = window.form->findChild<HistoryWindow*>("historyWindow");
    ASSERT_NE(history, nullptr);
    auto* events = history->findChild<QTreeView*>("events");
    // Alena left, Bohdan and Cyril joined: three events, so that row 2 clicked below is the last.
    ASSERT_EQ(events->model()->rowCount(), 3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(history));
    FormHarness::settle();

    BoxSeen seen;
    Qt::WindowModality modality = Qt::NonModal;
    QModelIndex historySelected;
    // Starts as true, so that the check below fails if the code meant to run over the box never
    // does.
    bool mainListTookTheClick = true;
    int mainRows = 0;
    // Has to be set up before the load, which holds the test until the box is closed. What is seen
    // while the box is up is copied to the locals and checked afterwards.
    window.answerNextBox(seen, Qt::Key_Escape, [&] {
        auto* box = qobject_cast<QWidget*>(QApplication::activeModalWidget());
        modality = box->windowModality();
        clickThroughTheWindowSystem(events->viewport(), events->visualRect(events->model()->index(2, 0)).center());
        historySelected = events->currentIndex();
        // Behind the box the list holds the rows read before the failure.
        const QModelIndex first = window.rows()->index(0, 0);
        clickThroughTheWindowSystem(window.list()->viewport(), window.list()->visualRect(first).center());
        mainListTookTheClick = first.isValid() && window.list()->currentIndex() == first;
        mainRows = window.rows()->rowCount();
    });
    // With no current row left over, row 0 can become the current one only through the click.
    window.list()->setCurrentIndex({});
    window.load(fixture("bad-class.xml"));

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_EQ(historySelected.row(), 2) << "the history window took the click";
    // There were rows behind the box, so the click had a row to land on and it was the box that
    // held it back.
    EXPECT_EQ(mainRows, 3);
    EXPECT_FALSE(mainListTookTheClick) << "the main window is held while the box is up";
    EXPECT_TRUE(seen.closedByKey);
    EXPECT_EQ(seen.text, "Nepodařilo se načíst online hráče!");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
}

} // namespace

namespace {

// The keys that close windows: Ctrl+Q ends the program (closes the main window, the last one,
// with the history window) from either window; Esc and Ctrl+W close the history window alone.
struct ClosingKeyCase {
    const char* name;
    bool inHistory; // pressed in the history window, else in the main one
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Also chooses how the test sends the key: when the main window is to close, from inside the
    // program's event loop, else directly.
    bool mainClosed;
    bool historyClosed;
    friend void PrintTo(const ClosingKeyCase& c, std::ostream* out) { *out << c.name; }
};

class ClosingKey : public ::testing::TestWithParam<ClosingKeyCase> {};

TEST_P(ClosingKey, ClosesWhatItSays)
{
    const ClosingKeyCase& c = GetParam();
    FormHarness window;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("roster.xml"));
    writeFile(file, liveRosterOf({"Alena"}));
    window.edit()->setText(file);
    window.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.form.get()));
    window.form->setLive(true);
    window.form->showHistory();
    auto* history = window.form->findChild<HistoryWindow*>("historyWindow");
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(history));
    QWidget* target = c.inHistory ? history->findChild<QTreeView*>("events") : static_cast<QWidget*>(window.list());
    // Shortcuts are looked up for the active window, so the window is made active first and the
    // widget in it gets the focus after that.
    target->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(target->window()));
    target->setFocus();
    if (c.mainClosed) {
        // The program's own loop, as it runs the window: the key must make it return. Should it
        // not, the test ends the loop itself, and fails.
        QTimer::singleShot(0, target, [&] { QTest::keyClick(target, c.key, c.modifiers); });
        QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(1); });
        // The guard timer leaves the loop with 1, so 0 tells that the key ended it.
        EXPECT_EQ(QApplication::exec(), 0) << "the program ends";
    } else {
        QTest::keyClick(target, c.key, c.modifiers);
    }

    EXPECT_EQ(!window.form->isVisible(), c.mainClosed);
    EXPECT_EQ(!history->isVisible(), c.historyClosed);

}

INSTANTIATE_TEST_SUITE_P(
    Table, ClosingKey,
    ::testing::Values(
        ClosingKeyCase{"ctrl q in the main window ends the program", false, Qt::Key_Q, Qt::ControlModifier, true, true},
        ClosingKeyCase{"ctrl q in the history window ends the program", true, Qt::Key_Q, Qt::ControlModifier, true,
                       true},
        ClosingKeyCase{"esc in the history window closes it alone", true, Qt::Key_Escape, Qt::NoModifier, false, true},
        ClosingKeyCase{"ctrl w in the history window closes it alone", true, Qt::Key_W, Qt::ControlModifier, false,
                       true},
        ClosingKeyCase{"esc in the main window closes nothing", false, Qt::Key_Escape, Qt::NoModifier, false, false},
        ClosingKeyCase{"ctrl w in the main window closes nothing", false, Qt::Key_W, Qt::ControlModifier, false,
                       false}),
    testsupport::nameOfRow);

} // namespace

namespace {

// Ctrl+Q in the history window while the failure box holds the main window: the program still
// ends, the box's own loop with it.
TEST(ClosingKeyOverTheBox, CtrlQInTheHistoryEndsTheProgramWhileTheBoxIsUp)
{
    FormHarness window;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("roster.xml"));
    writeFile(file, liveRosterOf({"Alena"}));
    window.edit()->setText(file);
    window.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.form.get()));
    window.form->setLive(true);
    // The session has to be over for the load below to be a plain one, whose failure shows the
    // box; the history can still be opened.
    window.form->setLive(false);
    window.form->showHistory();
    auto* history = window.form->findChild<HistoryWindow*>("historyWindow");
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(history));

    BoxSeen seen;
    // Queued so that the load starts inside exec(): the box's loop then runs within the program's
    // loop, and Ctrl+Q has to end both.
    QTimer::singleShot(0, window.form.get(), [&] {
        window.answerNextBox(seen, Qt::Key_Escape, [&] {
            auto* events = history->findChild<QTreeView*>("events");
            history->activateWindow();
            QTest::keyClick(events, Qt::Key_Q, Qt::ControlModifier);
        });
        window.load(fixture("bad-class.xml"));
    });
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(1); });
    // exec() can return only after the load inside it has returned, so coming back at all shows
    // that the box's loop ended too.
    EXPECT_EQ(QApplication::exec(), 0) << "the program ends";
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(window.form->isVisible());
    EXPECT_FALSE(history->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the box is gone";
}

} // namespace
