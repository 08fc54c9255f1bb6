// The alert rules as the dump tells them: a sequence of real loads of a roster that the test
// rewrites, deletes and brings back, each record's notices read from its "notices" field.

#include "RowName.h"
#include "ServerWrites.h"
#include "WatchedDump.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace dumptests {
namespace {

using nlohmann::json;

const std::string kServer = "Stříbrný Průsmyk: ";

// A roster of players with these names under a limit of `limit` players.
std::string rosterOf(const std::vector<std::string>& names, int limit = 64)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vardello>\n  <servername>Stříbrný Průsmyk"
                      "</servername>\n  <owner>Ota</owner>\n  <maxplayers>" +
                      std::to_string(limit) + "</maxplayers>\n  <players>\n    <playerscount>" +
                      std::to_string(names.size()) + "</playerscount>\n";
    for (const std::string& name : names)
        xml += "    <player><name>" + name +
               "</name><level>10</level><race>1</race><class>1</class><zone>Údolí</zone><map>0</map>"
               "<honor>5</honor></player>\n";
    return xml + "  </players>\n</vardello>\n";
}

// One step of a row: the roster rewritten (renamed over, as a server does), deleted, or left
// alone while time passes; then the next record and the beginnings of its notices, in order.
struct Step {
    enum class Do { Write, Delete, Wait };
    Do action = Do::Write;
    std::vector<std::string> names = {};
    int limit = 64;
    std::vector<std::string> notices = {};
};

Step write(std::vector<std::string> names, std::vector<std::string> notices = {}, int limit = 64)
{
    return {Step::Do::Write, std::move(names), limit, std::move(notices)};
}
Step removed(std::vector<std::string> notices = {})
{
    return {Step::Do::Delete, {}, 0, std::move(notices)};
}
Step waited(std::vector<std::string> notices)
{
    return {Step::Do::Wait, {}, 0, std::move(notices)};
}

struct AlertCase {
    const char* name;
    QStringList rules;
    std::vector<Step> steps;
    friend void PrintTo(const AlertCase& c, std::ostream* out) { *out << c.name; }
};

class DumpAlerts : public ::testing::TestWithParam<AlertCase> {};

TEST_P(DumpAlerts, TellEachNoticeInTheRecordOfItsLoad)
{
    const AlertCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("roster.xml"));
    std::optional<WatchedDump> dump;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        switch (step.action) {
        case Step::Do::Write:
            testsupport::renameOver(path, QByteArray::fromStdString(rosterOf(step.names, step.limit)));
            break;
        case Step::Do::Delete:
            ASSERT_TRUE(QFile::remove(path));
            break;
        case Step::Do::Wait:
            break;
        }
        if (!dump)
            dump.emplace(QStringList{"--watch", "--json"} + c.rules + QStringList{path});
        ASSERT_TRUE(dump->waitForLines(i + 1)) << "step " << i << ": no record";
        const json record = json::parse(dump->lines()[i]);
        ASSERT_TRUE(record.contains("notices")) << record.dump();
        const json& notices = record["notices"];
        ASSERT_EQ(notices.size(), step.notices.size()) << "step " << i << ": " << notices.dump();
        for (std::size_t n = 0; n < notices.size(); ++n)
            EXPECT_TRUE(notices[n].get<std::string>().starts_with(step.notices[n]))
                << "step " << i << ": " << notices[n] << " does not begin " << step.notices[n];
    }
}

const std::string kThree = kServer + "Hráčů je teď 3 — Upozornění při počtu hráčů ≥ 3";

INSTANTIATE_TEST_SUITE_P(
    Table, DumpAlerts,
    ::testing::Values(
        AlertCase{"count told when it becomes true and again only after it was false",
                  {"--notify-count", ">=", "3"},
                  {write({"Alena", "Bohdan"}), write({"Alena", "Bohdan", "Cyril"}, {kThree}),
                   write({"Alena", "Bohdan", "Cyril", "Dana"}), write({"Alena", "Bohdan"}),
                   write({"Alena", "Bohdan", "Cyril"}, {kThree})}},
        AlertCase{"count already true at the start is no news",
                  {"--notify-count=>=", "3"},
                  {write({"Alena", "Bohdan", "Cyril"}), write({"Alena", "Bohdan", "Cyril", "Dana"})}},
        AlertCase{"count of nobody: the server empty",
                  {"--notify-count", "==", "0"},
                  {write({"Alena"}), write({}, {kServer + "Server je prázdný — Upozornění při počtu hráčů = 0"})}},
        AlertCase{"two count rules, each on its own",
                  {"--notify-count", ">=", "3", "--notify-count", "<", "2"},
                  {write({"Alena", "Bohdan"}), write({"Alena", "Bohdan", "Cyril"}, {kThree}),
                   write({"Alena"}, {kServer + "Hráčů je teď 1 — Upozornění při počtu hráčů < 2"})}},
        AlertCase{"full at the limit, once",
                  {"--notify-full"},
                  {write({"Alena"}, {}, 2), write({"Alena", "Bohdan"}, {kServer + "Server je plný — Hráčů: 2 z 2"}, 2),
                   write({"Bohdan", "Alena"}, {}, 2), write({"Alena"}, {}, 2),
                   write({"Alena", "Cyril"}, {kServer + "Server je plný — Hráčů: 2 z 2"}, 2)}},
        AlertCase{"down for its time and back",
                  {"--notify-down", "2s"},
                  {write({"Alena"}), removed(),
                   waited({kServer + "Server je nedostupný — Soupisku se nedaří načíst od "}),
                   write({"Alena"}, {kServer + "Server je znovu dostupný — Výpadek trval "})}},
        AlertCase{"down and back sooner than its time costs nothing",
                  {"--notify-down", "1m", "--notify-count", ">=", "2"},
                  {write({"Alena"}), removed(), write({"Alena", "Bohdan"}, {kServer + "Hráčů je teď 2"})}},
        AlertCase{"a glob with the case ignored",
                  {"--notify", "*ŠÁRKA*", "--ignore-case"},
                  {write({"Ota"}), write({"Ota", "Malá Šárka"}, {kServer + "Připojení hráči: Malá Šárka"}),
                   write({"Ota"}, {kServer + "Odpojení hráči: Malá Šárka"})}},
        AlertCase{"a glob where case counts", {"--notify", "*ŠÁRKA*"}, {write({"Ota"}), write({"Ota", "Malá Šárka"})}},
        AlertCase{"names and globs, each player once",
                  {"--notify", "Ota", "--notify", "O*"},
                  {write({"Alena"}), write({"Alena", "Ota", "Olga"}, {kServer + "Připojení hráči: Ota, Olga"})}}),
    testsupport::nameOfRow);

TEST(DumpUntilNotified, ExitsAtTheFirstNoticeAfterPrintingItsLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("roster.xml"));
    testsupport::renameOver(path, QByteArray::fromStdString(rosterOf({"Alena"})));
    WatchedDump dump({"--watch", "--notify-count", ">=", "2", "--until-notified", path});
    // The first load is shown in full; its last line is its last player's.
    ASSERT_TRUE(dump.readUntil([&] { return dump.process().readAllStandardOutput().contains("Alena"); }));
    testsupport::renameOver(path, QByteArray::fromStdString(rosterOf({"Alena", "Bohdan"})));
    EXPECT_EQ(dump.waitForExit(), 0);
    EXPECT_EQ(dump.process().readAllStandardOutput().toStdString(),
              "+ Bohdan\nNotice: " + kServer + "Hráčů je teď 2 — Upozornění při počtu hráčů ≥ 2\n");
}

TEST(DumpUntilNotified, ExitsAtADownNoticeThatNoLoadBrings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("roster.xml"));
    testsupport::renameOver(path, QByteArray::fromStdString(rosterOf({"Alena"})));
    WatchedDump dump({"--watch", "--json", "--notify-down", "1s", "--until-notified", path});
    ASSERT_TRUE(dump.waitForLines(1));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(dump.waitForExit(), 0);
    const std::vector<std::string>& lines = dump.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(json::parse(lines[1])["notices"], json::array());
    const json last = json::parse(lines[2]);
    ASSERT_EQ(last.size(), 1u) << lines[2];
    ASSERT_EQ(last["notices"].size(), 1u);
    EXPECT_TRUE(last["notices"][0].get<std::string>().starts_with(kServer + "Server je nedostupný")) << lines[2];
}

} // namespace
} // namespace dumptests
