// Neither program writes a file unless the user asks: each row runs a program as a user does,
// on files or on the tests' own server, in an empty home, temporary and runtime folder of its
// own and a working folder in a given state; afterwards every one of those folders holds what
// it held before. The server sets a cookie, asks for HSTS and allows caching, so that a cookie
// store, an HSTS list or a cache would have something to keep.

#include "Eventually.h"
#include "FilesUnder.h"
#include "QtPrinting.h"
#include "RowName.h"
#include "WebServer.h"

#ifdef VARDELLO_WINDOW_PROGRAM
#include "NotificationService.h"
#endif

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::eventually;
using testsupport::WebRequest;
using testsupport::WebResponse;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// What the program's working folder holds while it runs.
enum class Working {
    // Nothing, and the program may not write there.
    EmptyReadOnly,
    // Rosters good and bad, vardello.xml among them, all read-only, in a read-only folder.
    RostersReadOnly,
    // roster.xml, which the test rewrites as a server would.
    OneRoster,
};

// One run of a program: the folders it is given, its environment, the tests' server and the roster it serves.
struct Session {
    QTemporaryDir home;
    QTemporaryDir temporary;
    QTemporaryDir runtime;
    QTemporaryDir working;
    QTemporaryDir authority;
    QProcessEnvironment environment;
    testsupport::WebServer server;
    QByteArray body = fileBytes(QStringLiteral(VARDELLO_SAMPLE));

    [[nodiscard]] std::unique_ptr<QProcess> start(const char* program, const QStringList& args) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(working.path());
        process->start(QString::fromUtf8(program), args);
        EXPECT_TRUE(process->waitForStarted(testsupport::kPatience)) << program;
        return process;
    }
    // The exit status once it has ended by itself, -1 if it did not or crashed.
    [[nodiscard]] static int finished(QProcess& process)
    {
        if (!eventually([&] { return process.state() == QProcess::NotRunning; }))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    [[nodiscard]] QString roster() const { return working.filePath(QStringLiteral("roster.xml")); }
};

struct WritesNothingCase {
    const char* name;
    Working working;
    // Runs the program and waits for the witness that it did its work.
    std::function<void(Session&)> drive;
    friend void PrintTo(const WritesNothingCase& c, std::ostream* out) { *out << c.name; }
};

class WritesNothing : public ::testing::TestWithParam<WritesNothingCase> {};

void prepare(Session& run, Working working)
{
    const fs::path folder = run.working.path().toStdString();
    switch (working) {
    case Working::EmptyReadOnly:
        break;
    case Working::RostersReadOnly:
        for (const char* name : {"small.xml", "entity-bomb.xml", "entity-nested-small.xml"})
            fs::copy_file(fs::path(ROSTER_FAULTS) / name, folder / name);
        fs::copy_file(fs::path(ROSTER_FAULTS) / "small.xml", folder / "vardello.xml");
        writeBytes(run.working.filePath("truncated.xml"), fileBytes(ROSTER_FAULTS "/small.xml").left(200));
        for (const auto& entry : fs::directory_iterator(folder))
            fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        break;
    case Working::OneRoster:
        writeBytes(run.roster(), run.body);
        return;
    }
    // Root may write here all the same, so the contents before and after are what decide.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
}

TEST_P(WritesNothing, AndLeavesEveryFolderAsItWas)
{
    const WritesNothingCase& row = GetParam();
    Session run;
    for (const QTemporaryDir* folder : {&run.home, &run.temporary, &run.runtime, &run.working, &run.authority})
        ASSERT_TRUE(folder->isValid());
    // Qt wants its runtime folder to be the user's alone.
    ASSERT_TRUE(QFile::setPermissions(run.runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The tests' server is trusted through the variable OpenSSL's own tools read.
    const QString authority = run.authority.filePath(QStringLiteral("server.pem"));
    writeBytes(authority, run.server.certificate().toPem());
    run.server.route("/roster.xml", [&](const WebRequest& r) {
        WebResponse response = WebResponse::document(r, run.body, '"' + QByteArray::number(qHash(run.body)) + '"',
                                                     "Tue, 22 Dec 2026 10:00:00 GMT");
        response.addHeader("Set-Cookie", "session=1; Path=/; Max-Age=3600");
        response.addHeader("Strict-Transport-Security", "max-age=31536000");
        response.addHeader("Cache-Control", "max-age=3600");
        return response;
    });

    run.environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME",
                             "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "SSL_CERT_DIR"})
        run.environment.remove(QString::fromLatin1(name));
    run.environment.insert(QStringLiteral("HOME"), run.home.path());
    run.environment.insert(QStringLiteral("TMPDIR"), run.temporary.path());
    run.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), run.runtime.path());
    run.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.environment.insert(QStringLiteral("SSL_CERT_FILE"), authority);

    ASSERT_NO_FATAL_FAILURE(prepare(run, row.working));
    const std::set<std::string> rewritten =
        row.working == Working::OneRoster ? std::set<std::string>{"roster.xml"} : std::set<std::string>{};
    const std::vector<std::pair<const char*, const QTemporaryDir*>> watched{
        {"home", &run.home}, {"temporary", &run.temporary}, {"runtime", &run.runtime}, {"working", &run.working}};
    std::vector<testsupport::Contents> before;
    for (const auto& [what, folder] : watched)
        before.push_back(testsupport::contentsUnder(folder->path().toStdString(), rewritten));

    row.drive(run);

    QFile::setPermissions(run.working.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (std::size_t i = 0; i < watched.size(); ++i)
        EXPECT_EQ(testsupport::contentsUnder(watched[i].second->path().toStdString(), rewritten), before[i])
            << "in the " << watched[i].first << " folder";
    EXPECT_EQ(testsupport::filesUnder(run.home.path()), QStringList()) << "nothing in the home folder";
    // No request carried a cookie the server had set.
    for (const WebRequest& request : run.server.requests())
        EXPECT_FALSE(request.headers.contains("cookie"));
}

// The dump on one roster of each kind, and on the name the window's box holds by default.
void dumpEveryRosterInTheFolder(Session& run)
{
    const QStringList names = QDir(run.working.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 5) << names.join(' ').toStdString();
    for (const QString& name : names) {
        const auto dump = run.start(VARDELLO_DUMP, {QStringLiteral("--json"), name});
        const int status = Session::finished(*dump);
        EXPECT_TRUE(status == 0 || status == 1) << name.toStdString() << ": exit status " << status;
    }
    const auto dump = run.start(VARDELLO_DUMP, {QStringLiteral("vardello.xml")});
    EXPECT_EQ(Session::finished(*dump), 0) << "the relative name did not load: "
                                       << dump->readAllStandardError().toStdString();
}

void dumpAnAddressOnce(Session& run)
{
    for (const QUrl& url : {run.server.http("/roster.xml"), run.server.https("/roster.xml")}) {
        const auto once = run.start(VARDELLO_DUMP, {url.toString()});
        EXPECT_EQ(Session::finished(*once), 0) << url.toString().toStdString() << ": "
                                           << once->readAllStandardError().toStdString();
    }
}

// Two polls of the first version, a change, two polls of the second.
void followAnAddressThroughAChange(Session& run, QProcess& program, int polls)
{
    const int before = run.server.requestsFor("/roster.xml");
    ASSERT_TRUE(eventually([&] { return run.server.requestsFor("/roster.xml") >= before + polls; }))
        << program.readAllStandardError().toStdString();
    run.body.replace("Šárka", "Ivo");
    ASSERT_TRUE(eventually([&] { return run.server.requestsFor("/roster.xml") >= before + polls + 2; }));
}

void dumpFollowingAnAddress(Session& run)
{
    const auto watched =
        run.start(VARDELLO_DUMP, {"--watch", "--interval", "1", run.server.http("/roster.xml").toString()});
    ASSERT_NO_FATAL_FAILURE(followAnAddressThroughAChange(run, *watched, 4));
    ::kill(static_cast<pid_t>(watched->processId()), SIGTERM);
    EXPECT_EQ(Session::finished(*watched), 0) << watched->readAllStandardError().toStdString();
}

#ifdef VARDELLO_WINDOW_PROGRAM
void windowFollowingAnAddress(Session& run)
{
    const auto window =
        run.start(VARDELLO_WINDOW_PROGRAM, {"--watch", "--interval", "1", run.server.http("/roster.xml").toString()});
    ASSERT_NO_FATAL_FAILURE(followAnAddressThroughAChange(run, *window, 3));
    window->terminate();
    // SIGTERM ends the window as it ends most programs, by its default action.
    ASSERT_TRUE(eventually([&] { return window->state() == QProcess::NotRunning; }));
}

QByteArray rosterOf(const QStringList& names)
{
    QByteArray xml = "<vardello><servername>Hvozd</servername><players>";
    for (const QString& name : names)
        xml += "<player><name>" + name.toUtf8() +
               "</name><level>1</level><race>1</race><class>1</class><zone>Les</zone><map>0</map>"
               "<honor>0</honor></player>";
    return xml + "</players></vardello>\n";
}

// Live and watching a player, with the desktop's bus and notification service of the test's own:
// the notifications arrive.
void windowFollowingAFileAndNotifying(Session& run)
{
    NotificationDesk desk;
    run.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desk.address());
    writeBytes(run.roster(), rosterOf({"Ota"}));
    const auto window = run.start(VARDELLO_WINDOW_PROGRAM, {"--watch", "--notify", "Alena", "roster.xml"});

    // Alena comes and goes until the desktop has heard of both; a snapshot written before the
    // program's first load just makes that load the first.
    const auto heardBoth = [&] { return desk.service().calls.size() >= 2; };
    for (int round = 0; round < 100 && window->state() == QProcess::Running; ++round) {
        writeBytes(run.roster(), rosterOf(round % 2 == 0 ? QStringList{"Ota", "Alena"} : QStringList{"Ota"}));
        if (eventually(heardBoth, 300))
            break;
    }
    window->terminate();
    // SIGTERM ends the window as it ends most programs, by its default action.
    ASSERT_TRUE(eventually([&] { return window->state() == QProcess::NotRunning; }));

    ASSERT_TRUE(heardBoth()) << window->readAllStandardError().toStdString();
    const auto& calls = desk.service().calls;
    EXPECT_TRUE(calls[0].summary == "Připojil se: Alena" || calls[0].summary == "Odpojil se: Alena")
        << calls[0].summary.toStdString();
    EXPECT_NE(calls[1].summary, calls[0].summary);
    EXPECT_EQ(calls[1].replacesId, 41u) << "the second notification replaces the first";
}
#endif

const std::vector<WritesNothingCase> kRuns{
    {"dump of every kind of roster in a read-only folder, by relative names", Working::RostersReadOnly,
     dumpEveryRosterInTheFolder},
    {"dump of an http and an https address", Working::EmptyReadOnly, dumpAnAddressOnce},
    {"dump following an address through a change", Working::EmptyReadOnly, dumpFollowingAnAddress},
#ifdef VARDELLO_WINDOW_PROGRAM
    {"window following an address through a change", Working::EmptyReadOnly, windowFollowingAnAddress},
    {"window following a file and notifying the desktop", Working::OneRoster, windowFollowingAFileAndNotifying},
#endif
};

INSTANTIATE_TEST_SUITE_P(Table, WritesNothing, ::testing::ValuesIn(kRuns), testsupport::nameOfRow);

// The comparison must see a write, or the rows above prove nothing.
struct SeenCase {
    const char* name;
    std::function<void(const fs::path& folder)> write;
    friend void PrintTo(const SeenCase& c, std::ostream* out) { *out << c.name; }
};

class ContentsUnder : public ::testing::TestWithParam<SeenCase> {};

TEST_P(ContentsUnder, SeeAWrite)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const fs::path folder = scratch.path().toStdString();
    fs::create_directory(folder / "sub");
    writeBytes(scratch.filePath("sub/roster.xml"), "<r/>");
    const testsupport::Contents before = testsupport::contentsUnder(folder);
    GetParam().write(folder);
    EXPECT_NE(testsupport::contentsUnder(folder), before);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, ContentsUnder,
    ::testing::Values(
        SeenCase{"a modification time one nanosecond later",
                 [](const fs::path& folder) {
                     const fs::path file = folder / "sub/roster.xml";
                     fs::last_write_time(file, fs::last_write_time(file) + std::chrono::nanoseconds(1));
                 }},
        SeenCase{"a changed mode",
                 [](const fs::path& folder) { fs::permissions(folder / "sub/roster.xml", fs::perms::owner_read); }},
        SeenCase{"a new hidden folder", [](const fs::path& folder) { fs::create_directory(folder / "sub/.cache"); }},
        SeenCase{"a file replaced by a rename",
                 [](const fs::path& folder) {
                     fs::copy_file(folder / "sub/roster.xml", folder / "sub/roster.xml.new");
                     fs::rename(folder / "sub/roster.xml.new", folder / "sub/roster.xml");
                 }}),
    testsupport::nameOfRow);

} // namespace
