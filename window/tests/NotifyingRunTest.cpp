#include "FilesUnder.h"
#include "NotificationService.h"
#include "QtPrinting.h"
#include "ServerWrites.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QByteArray rosterOf(const QStringList& names)
{
    QByteArray xml = "<vardello><servername>Hvozd</servername><players>";
    for (const QString& name : names)
        xml += "<player><name>" + name.toUtf8() +
               "</name><level>1</level><race>1</race><class>1</class><zone>Les</zone><map>0</map>"
               "<honor>0</honor></player>";
    return xml + "</players></vardello>\n";
}


// The program as a user runs it, live and watching a player, in an empty home with the desktop's
// bus and notification service of the test's own: the notifications arrive, and nothing is
// written anywhere the program could keep something.
TEST(NotifyingRun, TellsTheDesktopAndWritesNothing)
{
    NotificationDesk desk;
    QTemporaryDir home, runtime, rosters;
    ASSERT_TRUE(home.isValid() && runtime.isValid() && rosters.isValid());
    const QString roster = rosters.filePath(QStringLiteral("roster.xml"));
    testsupport::writeFile(roster, rosterOf({"Ota"}));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                             "XDG_STATE_HOME"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desk.address());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(rosters.path());
    program.start(QStringLiteral(VARDELLO_WINDOW_PROGRAM),
                  {QStringLiteral("--watch"), QStringLiteral("--notify"), QStringLiteral("Alena"),
                   QStringLiteral("roster.xml")});
    ASSERT_TRUE(program.waitForStarted(10000));

    // Alena comes and goes until the desktop has heard of both; a snapshot written before the
    // program's first load just makes that load the first.
    const auto heardBoth = [&] { return desk.service().calls.size() >= 2; };
    for (int round = 0; round < 100 && program.state() == QProcess::Running; ++round) {
        testsupport::writeFile(roster, rosterOf(round % 2 == 0 ? QStringList{"Ota", "Alena"} : QStringList{"Ota"}));
        if (QTest::qWaitFor(heardBoth, 300))
            break;
    }
    program.terminate();
    program.waitForFinished(10000);

    ASSERT_TRUE(heardBoth()) << program.readAllStandardError().toStdString();
    const auto& calls = desk.service().calls;
    EXPECT_TRUE(calls[0].summary == "Připojil se: Alena" || calls[0].summary == "Odpojil se: Alena")
        << calls[0].summary.toStdString();
    EXPECT_NE(calls[1].summary, calls[0].summary);
    EXPECT_EQ(calls[1].replacesId, 41u) << "the second notification replaces the first";
    EXPECT_EQ(testsupport::filesUnder(home.path()), QStringList()) << "nothing in the home folder";
    EXPECT_EQ(testsupport::filesUnder(rosters.path()), QStringList{QStringLiteral("roster.xml")}) << "nothing beside the roster";
}

} // namespace
