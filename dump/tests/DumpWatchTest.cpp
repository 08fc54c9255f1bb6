// vardello-dump --watch as a user runs it: a child process whose lines are read
// as they come while the test rewrites its roster the ways a server does.

#include "Captions.h"
#include "ChildProcess.h"
#include "DumpRun.h"
#include "FileDescriptor.h"
#include "RowName.h"
#include "ServerWrites.h"
#include "WatchedDump.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <ostream>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utime.h>

namespace dumptests {
namespace {

using nlohmann::json;
using testsupport::deleteAndCreate;
using testsupport::renameOver;
using testsupport::writeFile;

const std::string kFailure(present::kFailureMessage);

struct Header {
    std::string server = "Stříbrný Průsmyk";
    std::optional<std::string> owner = "Vojtěch Řezníček";
};

// A well-formed roster of players with these names, each with class and race 1.
std::string roster(const std::vector<std::string>& names, const Header& header = {})
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vardello>\n  <servername>" + header.server + "</servername>\n";
    if (header.owner)
        xml += "  <owner>" + *header.owner + "</owner>\n";
    xml += "  <maxplayers>64</maxplayers>\n  <players>\n    <playerscount>" + std::to_string(names.size()) +
           "</playerscount>\n";
    for (const std::string& name : names)
        xml += "    <player><name>" + name +
               "</name><level>10</level><race>1</race><class>1</class>"
               "<zone>Údolí</zone><map>0</map><honor>5</honor></player>\n";
    return xml + "  </players>\n</vardello>\n";
}

json parse(const std::string& line)
{
    try {
        return json::parse(line);
    } catch (const json::exception& e) {
        ADD_FAILURE() << "not one JSON object: " << line;
        return json{};
    }
}

json names(std::initializer_list<const char*> list)
{
    json out = json::array();
    for (const char* name : list)
        out.push_back(name);
    return out;
}

class DumpWatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath("vardello.xml");
    }

    // What the one-shot `--json` prints for the roster as it is now, with the two lists and the
    // file's time added.
    json onceWith(const json& joined, const json& left)
    {
        const ProgramRun run = runDump({"--json", path.toStdString()});
        json object = parse(run.out);
        object["joined"] = joined;
        object["left"] = left;
        object["modified"] = modifiedNow();
        return object;
    }

    // The roster's modification time as the record gives it: local time, to the second, with
    // the offset from UTC as +HH:MM.
    json modifiedNow() const
    {
        const QDateTime at = QFileInfo(path).lastModified();
        const int offset = at.offsetFromUtc();
        const int minutes = std::abs(offset) / 60;
        return (at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
                QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0')))
            .toStdString();
    }

    // Waits for line `number` (from 1) and returns it parsed.
    json line(WatchedDump& dump, std::size_t number)
    {
        if (!dump.waitForLines(number)) {
            ADD_FAILURE() << "no line " << number << "; so far: " << dump.lines().size();
            return json{};
        }
        return parse(dump.lines()[number - 1]);
    }

    QTemporaryDir folder;
    QString path;
};

TEST_F(DumpWatch, FirstLineIsTheJsonObjectOnOneLineWithNoChanges)
{
    writeFile(path, roster({"Šárka", "Ota"}));
    WatchedDump dump({"--watch", "--json", path});
    EXPECT_EQ(line(dump, 1), onceWith(json::array(), json::array()));
    // The keys a reader may take by place: the one-shot object's, the record's own, "server" last.
    const auto first = nlohmann::ordered_json::parse(dump.lines().at(0));
    std::vector<std::string> keys;
    for (const auto& item : first.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"labels", "rows", "failure", "cause", "joined", "left", "modified", "server"}));
}

// One way a server may put a new version of the roster in place.
struct RewriteCase {
    const char* name;
    std::function<void(const QString&, const std::string&)> rewrite;
    friend void PrintTo(const RewriteCase& c, std::ostream* out) { *out << c.name; }
};

class DumpWatchRewrite : public DumpWatch, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(DumpWatchRewrite, PrintsEachNewVersionWithWhoJoinedAndLeft)
{
    writeFile(path, roster({"Šárka", "Ota"}));
    WatchedDump dump({"--watch", "--json", path});
    ASSERT_EQ(line(dump, 1)["rows"].size(), 2U);

    GetParam().rewrite(path, roster({"Šárka", "Ivo", "Ema"}));
    EXPECT_EQ(line(dump, 2), onceWith(names({"Ivo", "Ema"}), names({"Ota"})));

    // Again, so that the follower is seen to keep following after the change.
    GetParam().rewrite(path, roster({"Ota", "Šárka"}));
    EXPECT_EQ(line(dump, 3), onceWith(names({"Ota"}), names({"Ivo", "Ema"})));
    EXPECT_EQ(dump.endWith(SIGTERM), 0);
    EXPECT_EQ(dump.lines().size(), 3U);
}

INSTANTIATE_TEST_SUITE_P(Table, DumpWatchRewrite,
                         ::testing::Values(RewriteCase{"rewrite in place", [](const QString& path, const std::string& bytes) { writeFile(path, bytes); }},
                                           RewriteCase{"rename over", renameOver},
                                           RewriteCase{"delete and create", deleteAndCreate}),
                         testsupport::nameOfRow);

TEST_F(DumpWatch, ACutOffSnapshotCompletedAMomentLaterPrintsOnlyTheCompletedOne)
{
    writeFile(path, roster({"Šárka", "Ota"}));
    WatchedDump dump({"--watch", "--json", path});
    ASSERT_EQ(line(dump, 1)["rows"].size(), 2U);

    // The server writes the first half, and the rest half a second later: by then the dump has
    // found the half-written file and is waiting to try it again.
    const std::string next = roster({"Šárka", "Ota", "Ivo"});
    const std::size_t half = next.size() / 2;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(next.data(), static_cast<qint64>(half)), static_cast<qint64>(half));
    ASSERT_TRUE(file.flush());
    bool completed = false;
    QTimer::singleShot(500, [&] {
        file.write(next.data() + half, static_cast<qint64>(next.size() - half));
        file.close();
        completed = true;
    });

    const json second = line(dump, 2);
    EXPECT_TRUE(completed);
    EXPECT_EQ(second["failure"], nullptr) << second.dump();
    EXPECT_EQ(second, onceWith(names({"Ivo"}), json::array()));
}

TEST_F(DumpWatch, ALoadThatStillFailsAfterItsRetriesPrintsItsFailureAndIsNoSnapshot)
{
    writeFile(path, roster({"Šárka", "Ota"}));
    WatchedDump dump({"--watch", "--json", path});
    const json first = line(dump, 1);

    writeFile(path, "<vardello><servername>cut off");
    const json failed = line(dump, 2);
    EXPECT_EQ(failed["failure"], kFailure);
    // Why this load failed, though the rows are the last good load's.
    ASSERT_TRUE(failed["cause"].is_string()) << failed.dump();
    EXPECT_TRUE(failed["cause"].get<std::string>().starts_with("not well-formed XML at line 1")) << failed.dump();
    EXPECT_EQ(failed["joined"], json::array());
    EXPECT_EQ(failed["left"], json::array());
    // The labels, the rows and the time of the last good load, as the window goes on showing them.
    EXPECT_EQ(failed["labels"], first["labels"]);
    EXPECT_EQ(failed["rows"], first["rows"]);
    EXPECT_EQ(failed["modified"], first["modified"]);

    // Compared with the last good load, not with the failed one.
    renameOver(path, roster({"Ota", "Ivo"}));
    EXPECT_EQ(line(dump, 3), onceWith(names({"Ivo"}), names({"Šárka"})));
}

// A server with nobody online: `players` without a `player`, with or without a count.
struct EmptyServerCase {
    const char* name;
    std::vector<std::string> before;
    std::string players; // what stands inside `players`
    json playerCount;    // the fourth label after it: a count the load doesn't find keeps the old one
    json serverCount;    // "playersCount" of "server": the load's own, null when it found none
    friend void PrintTo(const EmptyServerCase& c, std::ostream* out) { *out << c.name; }
};

class DumpWatchEmptyServer : public DumpWatch, public ::testing::WithParamInterface<EmptyServerCase> {};

TEST_P(DumpWatchEmptyServer, IsAnOrdinaryRecordWithEverybodyLeft)
{
    const EmptyServerCase& c = GetParam();
    writeFile(path, roster(c.before));
    WatchedDump dump({"--watch", "--json", path});
    const json first = line(dump, 1);

    writeFile(path, "<vardello><servername>Prázdno</servername><owner>O</owner><maxplayers>64</maxplayers>"
                    "<players>" +
                        c.players + "</players></vardello>");
    const json empty = line(dump, 2);
    json left = json::array();
    for (const std::string& name : c.before)
        left.push_back(name);
    EXPECT_EQ(empty, (json{{"labels", {"Název Serveru: Prázdno", "Vlastník Serveru: O", "Maximální počet hráčů: 64",
                                       c.playerCount}},
                           {"rows", json::array()},
                           {"failure", nullptr},
                           {"cause", nullptr},
                           {"joined", json::array()},
                           {"left", left},
                           {"modified", modifiedNow()},
                           {"server", {{"name", "Prázdno"}, {"owner", "O"}, {"maxPlayers", "64"},
                                       {"playersCount", c.serverCount}}}}));
    EXPECT_EQ(dump.errorLines(), std::vector<std::string>{}) << "an empty server is no failure";

    // The players coming back are compared with the empty server.
    writeFile(path, roster({"Ota"}));
    EXPECT_EQ(line(dump, 3)["joined"], names({"Ota"}));
}

INSTANTIATE_TEST_SUITE_P(Table, DumpWatchEmptyServer,
                         ::testing::Values(EmptyServerCase{"last player leaves", {"Ota"},
                                                           "<playerscount>0</playerscount>", "0", "0"},
                                           EmptyServerCase{"everybody leaves without a count", {"Šárka", "Ota", "Ivo"},
                                                           "", "3", nullptr}),
                         testsupport::nameOfRow);

TEST_F(DumpWatch, AnEmptyServerDumpedOnceStillFails)
{
    writeFile(path, "<vardello><players><playerscount>0</playerscount></players></vardello>");
    const ProgramRun run = runDump({"--json", path.toStdString()});
    EXPECT_EQ(run.exitStatus(), 1);
    EXPECT_EQ(parse(run.out)["failure"], kFailure);
}

TEST_F(DumpWatch, AfterAFailureTheNextGoodLoadIsComparedWithTheLastGoodAndTheFailureCarriesItsRows)
{
    writeFile(path, roster({"Šárka", "Ota"}));
    WatchedDump dump({"--watch", "--json", path});
    const json first = line(dump, 1);

    // A failure that reads some rows before it: they are neither printed nor compared.
    std::string broken = roster({"Ivo", "Ema"});
    broken.replace(broken.find("<class>1</class>"), 16, "<class>x</class>");
    writeFile(path, broken);
    const json failed = line(dump, 2);
    EXPECT_EQ(failed["failure"], kFailure);
    EXPECT_EQ(failed["rows"], first["rows"]);
    // The roster shown is the last good load's, and so is its data.
    EXPECT_EQ(failed["server"], first["server"]);
    // Standard output shows what the window shows; standard error says why this load failed.
    EXPECT_EQ(dump.errorLines(), std::vector<std::string>{"vardello-dump: " + path.toStdString() +
                                                          ": player 1: class is not a number: \"x\""});

    writeFile(path, roster({"Ota", "Ema"}));
    EXPECT_EQ(line(dump, 3), onceWith(names({"Ema"}), names({"Šárka"})));
}

TEST_F(DumpWatch, AFileThatIsMissingAtFirstPrintsAFailureAndIsLoadedOnceItAppears)
{
    WatchedDump dump({"--watch", "--json", path});
    const json failed = line(dump, 1);
    EXPECT_EQ(failed, (json{{"labels", {nullptr, nullptr, nullptr, nullptr}},
                            {"rows", json::array()},
                            {"failure", kFailure},
                            {"cause", "no such file"},
                            {"joined", json::array()},
                            {"left", json::array()},
                            {"modified", nullptr},
                            {"server", {{"name", nullptr}, {"owner", nullptr}, {"maxPlayers", nullptr},
                                        {"playersCount", nullptr}}}}));

    renameOver(path, roster({"Ota"}));
    // The first good load has nothing to be compared with.
    EXPECT_EQ(line(dump, 2), onceWith(json::array(), json::array()));
    // One line for the one failure record, however often it was tried.
    EXPECT_EQ(dump.errorLines(), std::vector<std::string>{"vardello-dump: " + path.toStdString() + ": no such file"});
}

TEST_F(DumpWatch, AFileDeletedAndLeftGonePrintsOneFailureAndItsReturnIsAnOrdinaryReload)
{
    writeFile(path, roster({"Šárka", "Ota"}));
    WatchedDump dump({"--watch", "--json", path});
    const json first = line(dump, 1);

    ASSERT_TRUE(QFile::remove(path));
    const json failed = line(dump, 2);
    EXPECT_EQ(failed["failure"], kFailure);
    EXPECT_EQ(failed["labels"], first["labels"]);

    // Compared with the last good load; the gone file printed nothing more meanwhile.
    writeFile(path, roster({"Ota", "Ivo"}));
    EXPECT_EQ(line(dump, 3), onceWith(names({"Ivo"}), names({"Šárka"})));
    EXPECT_EQ(dump.endWith(SIGTERM), 0);
    EXPECT_EQ(dump.lines().size(), 3U);
}

TEST_F(DumpWatch, AWriterThatNeverPausesIsPrintedWhileItWritesAndNeverHalfWritten)
{
    // Two versions told apart by their number of players.
    std::vector<std::string> players;
    for (int i = 0; i < 300; ++i)
        players.push_back("Hráč " + std::to_string(i));
    const std::string shorter = roster(std::vector<std::string>(players.begin(), players.end() - 1));
    const std::string longer = roster(players);
    writeFile(path, shorter);
    WatchedDump dump({"--watch", "--json", path});
    ASSERT_EQ(line(dump, 1)["rows"].size(), 299U);

    // A rewrite every 100 ms for four seconds, each in two parts 20 ms apart, so that a load
    // now and then finds the file cut off.
    constexpr int kWrites = 40;
    int writes = 0;
    std::size_t linesWhenWritingEnded = 0;
    QFile file(path);
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] {
        const std::string& next = ++writes % 2 ? longer : shorter;
        const std::size_t half = next.size() / 2;
        if (file.isOpen() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        file.write(next.data(), static_cast<qint64>(half));
        file.flush();
        QTimer::singleShot(20, [&file, &next, half] {
            file.write(next.data() + half, static_cast<qint64>(next.size() - half));
            file.close();
        });
        if (writes == kWrites) {
            writer.stop();
            QTimer::singleShot(50, [&] { linesWhenWritingEnded = dump.lines().size(); });
        }
    });
    writer.start(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return linesWhenWritingEnded > 0; }, kPatience));

    EXPECT_GE(linesWhenWritingEnded, 3U) << "the first load and at least two while the writer wrote";
    for (const std::string& text : dump.lines()) {
        const json record = parse(text);
        EXPECT_EQ(record["failure"], nullptr) << text.substr(0, 200);
        const std::size_t rows = record["rows"].size();
        EXPECT_TRUE(rows == 299U || rows == 300U) << rows << " rows";
    }
}

TEST_F(DumpWatch, AWriterThatHoldsTheFileOpenAndNeverPausesIsSaidToKeepChangingOnceThenPrintedWhole)
{
    // Two versions told apart by their number of players.
    std::vector<std::string> players;
    for (int i = 0; i < 300; ++i)
        players.push_back("Hráč " + std::to_string(i));
    const std::string shorter = roster(std::vector<std::string>(players.begin(), players.end() - 1));
    const std::string longer = roster(players);
    writeFile(path, shorter);
    WatchedDump dump({"--watch", "--json", path});
    ASSERT_EQ(line(dump, 1)["rows"].size(), 299U);

    // A rewrite every 100 ms for about five seconds, each in two parts 20 ms apart, through one
    // descriptor that stays open, so that the file is never quiet for long and a read at any
    // moment may find it cut off.
    constexpr int kWrites = 49;
    int writes = 0;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] {
        const std::string& next = ++writes % 2 ? longer : shorter;
        const std::size_t half = next.size() / 2;
        file.resize(0);
        file.seek(0);
        file.write(next.data(), static_cast<qint64>(half));
        file.flush();
        QTimer::singleShot(20, [&file, &next, half] {
            file.write(next.data() + half, static_cast<qint64>(next.size() - half));
            file.flush();
        });
        if (writes == kWrites)
            writer.stop();
    });
    writer.start(100);

    // Said once, while it writes; then, quiet, the last version whole.
    const json failed = line(dump, 2);
    EXPECT_EQ(failed["failure"], kFailure);
    EXPECT_EQ(failed["rows"].size(), 299U) << "the last good load's rows";
    EXPECT_EQ(dump.errorLines(), std::vector<std::string>{"vardello-dump: " + path.toStdString() +
                                                          ": the file keeps changing"});
    const json last = line(dump, 3);
    EXPECT_EQ(writes, kWrites) << "read before the writer stopped";
    EXPECT_EQ(last["failure"], nullptr);
    EXPECT_EQ(last["rows"].size(), 300U) << "the last write's version";
}

// How often the dump has read the roster: each read opens and closes it. A round of tries that
// prints nothing shows only in these.
class ReadsOf {
public:
    explicit ReadsOf(const QString& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(::inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_CLOSE_NOWRITE), 0);
    }
    ReadsOf(const ReadsOf&) = delete;
    ReadsOf& operator=(const ReadsOf&) = delete;
    ~ReadsOf() { ::close(fd_); }

    [[nodiscard]] int count()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(sizeof(inotify_event)) +
                                                reinterpret_cast<const inotify_event*>(buffer + at)->len)
                ++count_;
        return count_;
    }

private:
    int fd_;
    int count_ = 0;
};

// One change to the roster while --watch follows it, and whether its outcome is printed.
struct OnceStep {
    // The roster's new bytes, written in place; none: the roster is deleted.
    std::optional<std::string> bytes;
    bool prints;
};

struct OnceCase {
    const char* name;
    std::vector<OnceStep> steps;
    // The causes on standard error, one per failure printed.
    std::vector<std::string> causes;
    friend void PrintTo(const OnceCase& c, std::ostream* out) { *out << c.name; }
};

const std::string kCutOff = "<vardello><servername>cut off";
const std::string kOtherCutOff = "<vardello>\n<servername>cut off later";
const char* const kCutOffCause = "not well-formed XML at line 1, column 30: Premature end of data in tag servername line 1";
const char* const kOtherCutOffCause =
    "not well-formed XML at line 2, column 26: Premature end of data in tag servername line 2";

class DumpWatchOnce : public DumpWatch, public ::testing::WithParamInterface<OnceCase> {};

TEST_P(DumpWatchOnce, PrintsAFailureOnceUntilTheOutcomeChanges)
{
    const OnceCase& c = GetParam();
    writeFile(path, roster({"Šárka"}));
    WatchedDump dump({"--watch", "--json", path});
    ASSERT_EQ(line(dump, 1)["failure"], nullptr);
    std::size_t printed = 1;
    for (const OnceStep& step : c.steps) {
        if (step.bytes) {
            writeFile(path, *step.bytes);
        } else {
            ASSERT_TRUE(QFile::remove(path));
        }
        if (step.prints) {
            const json record = line(dump, ++printed);
            EXPECT_EQ(record["failure"].is_null(), step.bytes && step.bytes->find("</vardello>") != std::string::npos);
            continue;
        }
        // Nothing to wait for on standard output: the round of four tries is the witness.
        ASSERT_TRUE(step.bytes) << "a row whose delete prints nothing has nothing to wait for";
        ReadsOf reads(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reads.count() >= 4; }, kPatience));
        EXPECT_EQ(dump.lines().size(), printed);
    }
    // The end: a good roster, whose record follows the last one printed.
    writeFile(path, roster({"Ota"}));
    EXPECT_EQ(line(dump, printed + 1)["failure"], nullptr);
    EXPECT_EQ(dump.lines().size(), printed + 1);
    std::vector<std::string> expected;
    for (const std::string& cause : c.causes)
        expected.push_back("vardello-dump: " + path.toStdString() + ": " + cause);
    EXPECT_EQ(dump.errorLines(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DumpWatchOnce,
    ::testing::Values(OnceCase{"the same broken roster written again",
                               {{kCutOff, true}, {kCutOff, false}},
                               {kCutOffCause}},
                      OnceCase{"another cause is printed",
                               {{kCutOff, true}, {kOtherCutOff, true}},
                               {kCutOffCause, kOtherCutOffCause}},
                      OnceCase{"the same failure after a good load is printed",
                               {{kCutOff, true}, {roster({"Ivo"}), true}, {kCutOff, true}},
                               {kCutOffCause, kCutOffCause}},
                      OnceCase{"gone, back broken, gone again",
                               {{std::nullopt, true}, {kCutOff, true}, {std::nullopt, true}},
                               {"no such file", kCutOffCause, "no such file"}}),
    testsupport::nameOfRow);

TEST_F(DumpWatch, ANameThatIsNotUtf8IsLoadedAndFollowed)
{
    // Latin-2 "Hráči", which no UTF-8 decoding gives back; the shell hands the dump the bytes.
    const QByteArray name = QFile::encodeName(folder.path()) + "/hr\xe1\xe8i.xml";
    testsupport::writeFileNamed(name, roster({"Šárka", "Ota"}));
    const QString command = R"sh(exec "$0" --watch --json "$1/$(printf 'hr\341\350i.xml')")sh";
    WatchedDump dump(QStringList{"-c", command, VARDELLO_DUMP, folder.path()}, "/bin/bash");
    const json first = line(dump, 1);
    EXPECT_EQ(first["failure"], nullptr);
    EXPECT_EQ(first["rows"].size(), 2U);

    testsupport::writeFileNamed(name, roster({"Šárka", "Ota", "Ivo"}));
    const json second = line(dump, 2);
    EXPECT_EQ(second["failure"], nullptr);
    EXPECT_EQ(second["joined"], names({"Ivo"}));
}

TEST_F(DumpWatch, ARelativeNameIsLoadedWhereItWasWatchedAfterTheWorkingFolderIsRenamed)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("work"));
    writeFile(folder.filePath("work/vardello.xml"), roster({"Šárka", "Ota"}));
    WatchedDump dump(QStringList{"-c", R"(cd "$1/work" && exec "$0" --watch --json vardello.xml)", VARDELLO_DUMP,
                                 folder.path()},
                     "/bin/bash");
    ASSERT_EQ(line(dump, 1)["rows"].size(), 2U);

    // The dump's working folder goes elsewhere; a new folder of its name gets the next version.
    ASSERT_TRUE(QDir(folder.path()).rename("work", "moved"));
    ASSERT_TRUE(QDir(folder.path()).mkdir("work"));
    writeFile(folder.filePath("work/vardello.xml"), roster({"Šárka", "Ota", "Ivo"}));
    const json second = line(dump, 2);
    EXPECT_EQ(second["failure"], nullptr);
    EXPECT_EQ(second["joined"], names({"Ivo"}));
}

TEST_F(DumpWatch, WithTheInotifyWatchesUsedUpItStillFollowsAndSaysSoOnce)
{
    // No watches at all for the dump: the limit of a user namespace of its own, which leaves
    // every other process's alone.
    const char* limit = "echo 0 > /proc/sys/user/max_inotify_watches";
    if (testsupport::runProgram("/usr/bin/unshare", {"-Ur", "sh", "-c", limit}).exitStatus() != 0)
        GTEST_SKIP() << "no user namespace of its own to be had here";
    writeFile(path, roster({"Šárka", "Ota"}));
    WatchedDump dump(QStringList{"-Ur", "sh", "-c", QString::fromUtf8(limit) + R"( && exec "$0" --watch --json "$1")",
                                 VARDELLO_DUMP, path},
                     "/usr/bin/unshare");
    ASSERT_EQ(line(dump, 1)["rows"].size(), 2U);

    // Each version found by the look at the path alone, a second or so apart.
    renameOver(path, roster({"Šárka", "Ota", "Ivo"}));
    EXPECT_EQ(line(dump, 2)["joined"], names({"Ivo"}));
    writeFile(path, roster({"Ota", "Ivo"}));
    EXPECT_EQ(line(dump, 3)["left"], names({"Šárka"}));
    EXPECT_EQ(dump.endWith(SIGTERM), 0);

    const QString errors = QString::fromLocal8Bit(dump.process().readAllStandardError());
    EXPECT_EQ(errors.count(u'\n'), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains("inotify")) << errors.toStdString();
}

TEST_F(DumpWatch, LabelsThatALoadDoesNotReachKeepTheTextOfTheLoadBefore)
{
    writeFile(path, roster({"Ota"}));
    WatchedDump dump({"--watch", "--json", path});
    const json first = line(dump, 1);

    // Without an owner the header ends at the server's name.
    writeFile(path, roster({"Ota"}, Header{"Jiný server", std::nullopt}));
    const json second = line(dump, 2);
    EXPECT_EQ(second["labels"],
              (json{"Název Serveru: Jiný server", first["labels"][1], first["labels"][2], first["labels"][3]}));
}

TEST_F(DumpWatch, AReloadWithNoOneComingOrGoingIsALineWithEmptyLists)
{
    writeFile(path, roster({"Ota", "Ota"}));
    WatchedDump dump({"--watch", "--json", path});
    ASSERT_EQ(line(dump, 1)["rows"].size(), 2U);

    // Only the time stamps change.
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), nullptr), 0);
    EXPECT_EQ(line(dump, 2), onceWith(json::array(), json::array()));

    // A third of the same name counts as one who joined.
    writeFile(path, roster({"Ota", "Ota", "Ota"}));
    EXPECT_EQ(line(dump, 3), onceWith(names({"Ota"}), json::array()));
}

TEST_F(DumpWatch, TextShowsTheFirstLoadInFullThenWhoLeftAndJoined)
{
    writeFile(path, roster({"Šárka", "Ota"}));
    const ProgramRun once = runDump({path.toStdString()});
    const std::size_t fullLines = 6;
    WatchedDump dump({"--watch", path});
    ASSERT_TRUE(dump.waitForLines(fullLines));
    std::string full;
    for (const std::string& l : dump.lines())
        full += l + "\n";
    EXPECT_EQ(full, once.out);

    // Left first, then joined, each in document order.
    writeFile(path, roster({"Ivo", "Šárka", "Ema"}));
    ASSERT_TRUE(dump.waitForLines(fullLines + 3));
    // An unchanged reload prints nothing: the next lines are those of the change after it.
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), nullptr), 0);
    QTimer::singleShot(600, [&] { renameOver(path, roster({"Ivo", "Šárka"})); });
    ASSERT_TRUE(dump.waitForLines(fullLines + 4));
    writeFile(path, "not a roster");
    ASSERT_TRUE(dump.waitForLines(fullLines + 5));
    writeFile(path, roster({"Ivo"}));
    ASSERT_TRUE(dump.waitForLines(fullLines + 6));

    const std::vector<std::string> later(dump.lines().begin() + fullLines, dump.lines().end());
    EXPECT_EQ(later, (std::vector<std::string>{"- Ota", "+ Ivo", "+ Ema", "- Ema", "Message: " + kFailure, "- Šárka"}));
    EXPECT_EQ(dump.endWith(SIGINT), 0);
}

struct SignalCase {
    const char* name;
    int signal;
    friend void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }
};

class DumpWatchSignal : public DumpWatch, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(DumpWatchSignal, EndsWithStatusZero)
{
    writeFile(path, roster({"Ota"}));
    WatchedDump dump({"--watch", "--json", path});
    ASSERT_TRUE(dump.waitForLines(1));
    EXPECT_EQ(dump.endWith(GetParam().signal), 0);
    EXPECT_EQ(dump.process().readAllStandardError().toStdString(), "");
}

// The dump's standard output is a pipe that nobody reads, and the record it writes is far larger
// than the pipe holds: the dump is stuck in that write when the signal comes.
TEST_P(DumpWatchSignal, EndsWithStatusZeroBehindAReaderThatStoppedReading)
{
    std::vector<std::string> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back("Hráč " + std::to_string(i));
    writeFile(path, roster(many));

    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    testsupport::FileDescriptor readEnd(ends[0]);
    testsupport::FileDescriptor writeEnd(ends[1]);
    const std::string file = path.toStdString();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::dup2(writeEnd.get(), STDOUT_FILENO) < 0)
            ::_exit(127);
        ::execl(VARDELLO_DUMP, VARDELLO_DUMP, "--watch", "--json", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    writeEnd.close();

    // The pipe fills up: the dump has begun the record that can't fit.
    const int capacity = ::fcntl(readEnd.get(), F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    const bool full = QTest::qWaitFor(
        [&] {
            int held = 0;
            return ::ioctl(readEnd.get(), FIONREAD, &held) == 0 && held >= capacity / 2;
        },
        kPatience);
    ASSERT_TRUE(full);

    ASSERT_EQ(::kill(pid, GetParam().signal), 0);
    const testsupport::ChildResult result =
        testsupport::detail::waitUntil(pid, std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatience));
    EXPECT_FALSE(result.hung) << "still stuck in its write after the signal";
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, DumpWatchSignal,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         testsupport::nameOfRow);

TEST_F(DumpWatch, EndsWithStatusThreeWhenTheOutputCannotBeWritten)
{
    if (!QFileInfo("/dev/full").isWritable())
        GTEST_SKIP() << "no /dev/full here";
    writeFile(path, roster({"Ota"}));
    QProcess process;
    process.setStandardOutputFile("/dev/full");
    process.start(VARDELLO_DUMP, {"--watch", "--json", path});
    ASSERT_TRUE(process.waitForFinished(kPatience));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 3);
    EXPECT_NE(process.readAllStandardError().toStdString(), "");
}

TEST_F(DumpWatch, EndsWithStatusThreeWhenItsReaderGoesAway)
{
    writeFile(path, roster({"Ota"}));
    // The reader takes one line and leaves; the shell reports the dump's own status after it.
    WatchedDump shell(QStringList{"-c", R"("$0" --watch --json "$1" | head -n 1; echo "status ${PIPESTATUS[0]}")",
                                  VARDELLO_DUMP, path},
                      "/bin/bash");
    ASSERT_TRUE(shell.waitForLines(1));
    writeFile(path, roster({"Ivo"}));
    ASSERT_TRUE(shell.waitForLines(2));
    EXPECT_EQ(shell.lines()[1], "status 3");
    EXPECT_EQ(shell.waitForExit(), 0);
}

} // namespace
} // namespace dumptests
