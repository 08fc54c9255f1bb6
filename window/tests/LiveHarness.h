#pragma once

#include "FormHarness.h"
#include "NotificationService.h"
#include "ServerWrites.h"

#include <QMenu>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <utility>

// A roster of players with these names, each of the same level, race, class and zone: with the
// owner "Ota" and the player limit when one is given, else with the server's name alone.
inline QByteArray liveRosterOf(const QStringList& names, std::optional<int> limit = std::nullopt)
{
    QByteArray xml = "<vardello><servername>Hvozd</servername>";
    if (limit)
        xml += "<owner>Ota</owner><maxplayers>" + QByteArray::number(*limit) + "</maxplayers>";
    xml += "<players><playerscount>" + QByteArray::number(names.size()) + "</playerscount>";
    for (const QString& name : names)
        xml += "<player><name>" + name.toUtf8() +
               "</name><level>1</level><race>1</race><class>1</class><zone>Les</zone><map>0</map>"
               "<honor>0</honor></player>";
    return xml + "</players></vardello>\n";
}

// The window on a roster of its own that the test rewrites, with failures noted instead of
// boxed (a box would hold the test up); the reloads are asked for directly, so each test knows
// which load it looks at.
class LiveHarness : public FormHarness {
public:
    using RosterOf = std::function<QByteArray(const QStringList& names)>;
    explicit LiveHarness(RosterOf rosterOf) : rosterOf_(std::move(rosterOf))
    {
        EXPECT_TRUE(folder.isValid());
        form->setFailurePresenter([this](const QString& message) { failures.push_back(message); });
    }
    void goLive(const QStringList& names)
    {
        testsupport::writeFile(file, rosterOf_(names));
        edit()->setText(file);
        form->setLive(true);
    }
    [[nodiscard]] bool reload(const QStringList& names)
    {
        testsupport::writeFile(file, rosterOf_(names));
        return form->reloadLive();
    }
    // Opens the list's menu over the row, as a right click does; the menu, if it opens.
    [[nodiscard]] QMenu* menuOver(int row) const
    {
        auto* menu = control<QMenu>("listMenu");
        emit list()->customContextMenuRequested(list()->visualRect(rows()->index(row, 0)).center());
        return menu->isVisible() ? menu : nullptr;
    }
    // The desktop's notifications go to the test's own service.
    void notifyThrough(NotificationDesk& desk) { form->setNotificationBus([&desk] { return desk.client(); }); }

    QTemporaryDir folder;
    QString file = folder.filePath(QStringLiteral("roster.xml"));
    QStringList failures;

private:
    RosterOf rosterOf_;
};
