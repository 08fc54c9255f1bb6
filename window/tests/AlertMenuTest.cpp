// The alerts of the list's menu: the count and down entries with their dialog, the entry that
// names the player, and what the rules tell the desktop, quiet hours and all.

#include "AlertDialog.h"
#include "LiveHarness.h"
#include "RowName.h"
#include "ServerWrites.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>

#include <optional>
#include <ostream>

namespace {


// Drives a live window from a list of names to the notice it causes. The harness turns names into
// rosters, and the tests work the menu and its dialog, or set rules directly, then read back the
// form's rules or the calls that reached a notification service owned by the test. Where notices
// matter, the desk is connected and the signal spies are made before the window goes live, so that
// no early notice goes uncounted.
QByteArray rosterOf(const QStringList& names)
{
    return liveRosterOf(names, 8);
}

class AlertHarness : public LiveHarness {
public:
    AlertHarness() : LiveHarness(rosterOf) {}
    // Triggers the menu's entry and returns the dialog it opens.
    [[nodiscard]] AlertDialog* openDialog(const char* action) const
    {
        // trigger() runs the connected slots before it returns, so the dialog has to be open by
        // the next line; one run in an event loop of its own would hold the test here.
        control<QAction>(action)->trigger();
        auto* dialog = form->findChild<AlertDialog*>(QStringLiteral("alertDialog"));
        // A dialog that is found but hidden counts as none, so one closed earlier can't pass for a
        // newly opened one. Callers must check for null.
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
};

TEST(AlertMenu, OffersTheAlertsWhileLiveAndNamesThePlayer)
{
    AlertHarness window;
    window.load(VARDELLO_SAMPLE);
    QMenu* menu = window.menuOver(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(window.control<QAction>("countAlertAction")->isVisible()) << "alerts belong to the live view";
    EXPECT_FALSE(window.control<QAction>("downAlertAction")->isVisible());
    menu->hide();

    window.goLive({"Emil", "Alena"});
    ASSERT_NE(menu = window.menuOver(0), nullptr);
    EXPECT_TRUE(window.control<QAction>("countAlertAction")->isVisible());
    EXPECT_TRUE(window.control<QAction>("downAlertAction")->isVisible());
    EXPECT_EQ(window.control<QAction>("watchAction")->text(), "Upozornit, až se připojí: Emil");
    menu->hide();
    // Watches Emil, the player the menu was last opened over. Row 1 must still offer to watch
    // Alena, and row 0 must now offer to stop for Emil, which shows that the entry's text is
    // worked out anew for the row at each opening.
    window.control<QAction>("watchAction")->trigger();
    ASSERT_NE(menu = window.menuOver(1), nullptr);
    EXPECT_EQ(window.control<QAction>("watchAction")->text(), "Upozornit, až se připojí: Alena");
    menu->hide();
    ASSERT_NE(menu = window.menuOver(0), nullptr);
    EXPECT_EQ(window.control<QAction>("watchAction")->text(), "Neupozorňovat: Emil");
    menu->hide();
}

struct DialogCase {
    const char* name;
    const char* action;
    // What the user sets: the operator's index and the value, or the minutes.
    int operatorIndex;
    // The count in rows for the count dialog, the minutes in rows for the down dialog, which leave
    // operatorIndex at 0 because it isn't read there.
    int value;
    bool accept;
    // Only counts and down are compared. A cancelled row leaves this empty, which is what a window
    // without alerts holds.
    follow::AlertRules expected;
    friend void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }
};

follow::AlertRules counting(follow::CountRule rule)
{
    follow::AlertRules rules;
    rules.counts.push_back(rule);
    return rules;
}

follow::AlertRules downFor(std::chrono::minutes minutes)
{
    follow::AlertRules rules;
    // The minutes convert without loss: down also takes seconds, as the test of a server that is
    // down relies on.
    rules.down = minutes;
    return rules;
}

class AlertDialogs : public ::testing::TestWithParam<DialogCase> {};

TEST_P(AlertDialogs, AddWhatTheUserChoseAndNothingWhenCancelled)
{
    const DialogCase& c = GetParam();
    AlertHarness window;
    window.goLive({"Alena"});
    AlertDialog* dialog = window.openDialog(c.action);
    ASSERT_NE(dialog, nullptr);
    if (dialog->kind() == AlertDialog::Kind::Count) {
        // Rows pick the operator by its place in the list (0 at least, 2 equal, 4 below), so a
        // list that has grown or shrunk stops the test before a wrong entry is chosen.
        ASSERT_EQ(dialog->findChild<QComboBox*>("countOperator")->count(), 5);
        dialog->findChild<QComboBox*>("countOperator")->setCurrentIndex(c.operatorIndex);
        dialog->findChild<QSpinBox*>("countValue")->setValue(c.value);
    } else {
        dialog->findChild<QSpinBox*>("downMinutes")->setValue(c.value);
    }
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttons");
    // Clicks the real button, so the dialog's own accept and cancel paths run. The rules are read
    // straight afterwards, with no events processed in between, so they must be in place when
    // click() returns.
    buttons->button(c.accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(dialog->isVisible());
    const follow::AlertRules& rules = window.form->alertRules();
    EXPECT_EQ(rules.counts, c.expected.counts);
    EXPECT_EQ(rules.down, c.expected.down);
}

// The row with 0 also tests the spin box's lower limit: setValue clamps to the range, so a minimum
// of 1 would give "equal to 1" and fail. The cancelled rows set the same values as accepted ones,
// so only the button makes the difference.
INSTANTIATE_TEST_SUITE_P(
    Table, AlertDialogs,
    ::testing::Values(
        DialogCase{"at least 50", "countAlertAction", 0, 50, true, counting({follow::CountRule::Op::AtLeast, 50})},
        DialogCase{"below 5", "countAlertAction", 4, 5, true, counting({follow::CountRule::Op::Below, 5})},
        DialogCase{"empty server", "countAlertAction", 2, 0, true, counting({follow::CountRule::Op::Equal, 0})},
        DialogCase{"count cancelled", "countAlertAction", 0, 50, false, {}},
        DialogCase{"down for 10 minutes", "downAlertAction", 0, 10, true, downFor(std::chrono::minutes(10))},
        DialogCase{"down cancelled", "downAlertAction", 0, 10, false, {}}),
    testsupport::nameOfRow);

TEST(AlertMenu, ACountFromTheDialogTellsTheDesktopWhenItBecomesTrue)
{
    NotificationDesk desk;
    AlertHarness window;
    window.notifyThrough(desk);
    QSignalSpy notified(&desk.service(), &NotificationService::notified);
    window.goLive({"Alena"});
    AlertDialog* dialog = window.openDialog("countAlertAction");
    ASSERT_NE(dialog, nullptr);
    // The operator stays as the dialog opens with it; the ≥ in the notice's body below depends on
    // that being "at least".
    dialog->findChild<QSpinBox*>("countValue")->setValue(2);
    dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();

    // New rules begin with how things stand: a load where the count holds is news only after one where it did not.
    ASSERT_TRUE(window.reload({"Alena"}));
    // One player, then two: the count rule goes from false to true on this load, which is the
    // change that makes the notice.
    ASSERT_TRUE(window.reload({"Alena", "Bohdan"}));
    // wait() is ended only by a signal that arrives while it runs, so the call has to reach the
    // service through the event loop and not within reload().
    ASSERT_TRUE(notified.wait(10000));
    ASSERT_EQ(desk.service().calls.size(), 1u);
    EXPECT_EQ(desk.service().calls[0].summary, "Hvozd: Hráčů je teď 2");
    EXPECT_EQ(desk.service().calls[0].body, "Upozornění při počtu hráčů ≥ 2");
}

TEST(AlertMenu, AServerDownIsToldWhenItsTimeIsUpWithoutAnotherLoad)
{
    NotificationDesk desk;
    AlertHarness window;
    window.notifyThrough(desk);
    follow::AlertRules rules;
    // Set on the form directly, since the dialog counts in minutes and the test would have to wait
    // that long.
    rules.down = std::chrono::seconds(1);
    window.form->setAlertRules(rules);
    QSignalSpy notified(&desk.service(), &NotificationService::notified);
    window.goLive({"Alena"});
    // With the file gone the next reload fails and the server counts as down. No reload follows,
    // so the notice can come only from the window's own timing, with ten seconds allowed for a
    // limit of one.
    ASSERT_TRUE(QFile::remove(window.file));
    EXPECT_FALSE(window.form->reloadLive());
    ASSERT_TRUE(notified.wait(10000));
    ASSERT_EQ(desk.service().calls.size(), 1u);
    EXPECT_EQ(desk.service().calls[0].summary, "Hvozd: Server je nedostupný");
}

TEST(AlertMenu, QuietHoursKeepTheNoticeFromTheDesktopOnly)
{
    NotificationDesk desk;
    AlertHarness window;
    window.notifyThrough(desk);
    const QTime now = QTime::currentTime();
    follow::AlertRules rules;
    rules.counts.push_back({follow::CountRule::Op::AtLeast, 2});
    // Two hours around now, across midnight where now is near it.
    rules.quietHours = follow::QuietHours{now.addSecs(-3600), now.addSecs(3600)};
    window.form->setAlertRules(rules);
    window.form->watchPlayers({"Cyril"});
    QSignalSpy noticed(window.form->liveHistory(), &LiveHistory::noticed);
    QSignalSpy notified(&desk.service(), &NotificationService::notified);
    window.goLive({"Alena"});
    ASSERT_TRUE(window.reload({"Alena", "Bohdan"}));
    // Read without waiting, so the notice must be made within reload() itself.
    ASSERT_EQ(noticed.size(), 1) << "the notice is made in quiet hours too";
    // A watched player is no alert rule: told at once, and the first call the desktop sees.
    ASSERT_TRUE(window.reload({"Alena", "Bohdan", "Cyril"}));
    ASSERT_TRUE(notified.wait(10000));
    // The count rule already held with two players, so the third makes no further notice from it.
    // A count notice let through to the desktop would be a second call or stand first in place of
    // Cyril's.
    ASSERT_EQ(desk.service().calls.size(), 1u);
    EXPECT_EQ(desk.service().calls[0].summary, "Připojil se: Cyril");
}

} // namespace
