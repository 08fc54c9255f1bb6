// "Zrušit upozornění" in the list's menu: every rule and watched player, given on the command
// line or from the menu, can be removed for the session, and a removed one tells nothing more.

#include "LiveHarness.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {



class RemovalHarness : public LiveHarness {
public:
    RemovalHarness() : LiveHarness([this](const QStringList& names) { return liveRosterOf(names, limit_); })
    {
        notifyThrough(desk);
    }
    void goLive(const QStringList& names, int limit)
    {
        limit_ = limit;
        LiveHarness::goLive(names);
    }
    [[nodiscard]] bool reload(const QStringList& names, int limit)
    {
        limit_ = limit;
        return LiveHarness::reload(names);
    }
    // The submenu as the list's menu over the first row fills it, or none when it doesn't show.
    [[nodiscard]] QMenu* removalMenu() const
    {
        auto* menu = control<QMenu>("listMenu");
        emit list()->customContextMenuRequested(list()->visualRect(rows()->index(0, 0)).center());
        auto* removal = control<QMenu>("removeAlertMenu");
        const bool shown = menu->isVisible() && removal->menuAction()->isVisible();
        menu->hide();
        return shown ? removal : nullptr;
    }
    [[nodiscard]] static QStringList entries(const QMenu& menu)
    {
        QStringList texts;
        for (const QAction* action : menu.actions())
            texts.push_back(action->text());
        return texts;
    }
    [[nodiscard]] static QAction* entry(const QMenu& menu, const QString& text)
    {
        for (QAction* action : menu.actions())
            if (action->text() == text)
                return action;
        ADD_FAILURE() << "no entry " << text.toStdString();
        return nullptr;
    }

    NotificationDesk desk;

private:
    int limit_ = 0;
};

follow::AlertRules fromTheCommandLine()
{
    follow::AlertRules rules;
    rules.full = true;
    rules.counts.push_back({follow::CountRule::Op::AtLeast, 2});
    rules.down = std::chrono::minutes(10);
    rules.names.push_back(QStringLiteral("*Novák*"));
    return rules;
}

TEST(AlertRemoval, ListsEveryRuleAndWatchedPlayerWhileLiveOnly)
{
    RemovalHarness window;
    window.form->setAlertRules(fromTheCommandLine());
    window.form->watchPlayers({"Cyril", "Tom & Jerry"});
    window.load(VARDELLO_SAMPLE);
    EXPECT_EQ(window.removalMenu(), nullptr) << "alerts belong to the live view";

    window.goLive({"Alena"}, 8);
    QMenu* removal = window.removalMenu();
    ASSERT_NE(removal, nullptr);
    EXPECT_TRUE(removal->isEnabled());
    EXPECT_EQ(RemovalHarness::entries(*removal),
              QStringList({"plný server", "počet ≥ 2", "výpadek déle než 10 min", "hráč *Novák*", "hráč Cyril",
                           "hráč Tom && Jerry"}))
        << "an ampersand doubled, so that it shows and marks no key";
    for (int i = 0; i < removal->actions().size(); ++i)
        EXPECT_EQ(removal->actions()[i]->objectName(), QStringLiteral("removeAlertAction%1").arg(i));
}

TEST(AlertRemoval, ARemovedRuleTellsNothingMoreAndTheOthersGoOn)
{
    RemovalHarness window;
    window.form->setAlertRules(fromTheCommandLine());
    window.form->watchPlayers({"Cyril"});
    QSignalSpy notified(&window.desk.service(), &NotificationService::notified);
    window.goLive({"Alena"}, 4);

    QMenu* removal = window.removalMenu();
    ASSERT_NE(removal, nullptr);
    RemovalHarness::entry(*removal, QStringLiteral("počet ≥ 2"))->trigger();
    EXPECT_TRUE(window.form->alertRules().counts.empty());
    ASSERT_NE(removal = window.removalMenu(), nullptr);
    // Cyril is not online: the menu over a row could not let him go.
    RemovalHarness::entry(*removal, QStringLiteral("hráč Cyril"))->trigger();
    EXPECT_FALSE(window.form->liveHistory()->watched().contains(QStringLiteral("Cyril")));
    ASSERT_NE(removal = window.removalMenu(), nullptr);
    RemovalHarness::entry(*removal, QStringLiteral("hráč *Novák*"))->trigger();
    ASSERT_NE(removal = window.removalMenu(), nullptr);
    EXPECT_EQ(RemovalHarness::entries(*removal), QStringList({"plný server", "výpadek déle než 10 min"}));

    // Two players cross the removed count, Cyril and a Novák join: nothing of theirs is told;
    // the server filling up is, alone.
    ASSERT_TRUE(window.reload({"Alena", "Bohdan"}, 4));
    ASSERT_TRUE(window.reload({"Alena", "Bohdan", "Cyril", "Jan Novák"}, 4));
    ASSERT_TRUE(notified.wait(10000));
    ASSERT_EQ(window.desk.service().calls.size(), 1u);
    EXPECT_EQ(window.desk.service().calls[0].summary, "Hvozd: Server je plný");
    EXPECT_EQ(window.desk.service().calls[0].body, "Hráčů: 4 z 4");

    RemovalHarness::entry(*window.removalMenu(), QStringLiteral("plný server"))->trigger();
    RemovalHarness::entry(*window.removalMenu(), QStringLiteral("výpadek déle než 10 min"))->trigger();
    ASSERT_NE(removal = window.removalMenu(), nullptr) << "still there to be found";
    EXPECT_FALSE(removal->isEnabled()) << "with nothing to remove";
    EXPECT_TRUE(RemovalHarness::entries(*removal).isEmpty());
}

} // namespace
