// The notices a live session made, as its events: kept in the order made beside the loads'
// events, bounded like them, and written by the events export as rows of their own.

#include "HistoryTime.h"
#include "RowName.h"
#include "SessionHistory.h"
#include "SessionHistoryOutput.h"
#include "SessionHistorySource.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace follow {
namespace {

// Every time in these tests is a whole number of seconds after this instant, so secsTo() gives the
// offset back exactly.
const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'798'000'000);

// The expected stamps are made with formatLocalTime() instead of being spelled out, so the
// expected rows follow the time zone of the machine that runs the test.
std::string local(int second)
{
    return formatLocalTime(RecordTime(std::chrono::milliseconds(kStart.addSecs(second).toMSecsSinceEpoch())));
}

// A session: Alena joins and a count is told, the roster fails and the server is told down,
// then Alena leaves as it comes back.
SessionHistory aSession()
{
    SessionHistory history;
    // A load that nobody joined or left: it adds a point to the history but no event.
    history.recordLoad(kStart, 0, {}, {});
    history.recordLoad(kStart.addSecs(10), 1, {"Alena"}, {});
    // Made at the same second as the load above. Equal times can't order the two, so the order of
    // these calls is what the tests below see.
    history.recordNotice(kStart.addSecs(10), "Hvozd: Hráčů je teď 1 — Upozornění při počtu hráčů ≥ 1");
    history.recordFailure(kStart.addSecs(20), "soubor nelze načíst");
    history.recordNotice(kStart.addSecs(80), "Hvozd: Server je nedostupný — Soupisku se nedaří načíst od 12:00:20 "
                                             "(déle než 1 min)");
    history.recordLoad(kStart.addSecs(90), 0, {}, {"Alena"});
    // The comma and the quotes are here for the export: they make CSV quote the field and JSON
    // escape it. The other two notices have neither, so they show the unquoted form.
    history.recordNotice(kStart.addSecs(90), "Hvozd, \"Jih\": Server je znovu dostupný — Výpadek trval 1 min 10 s");
    return history;
}

TEST(SessionNotices, StandAmongTheEventsInTheOrderMadeAndAreNoPoints)
{
    const SessionHistory history = aSession();
    using Kind = SessionHistory::Event::Kind;
    // Kinds and offsets side by side: a notice moved before or after the event of its own second
    // would show, though its time is right.
    std::vector<std::pair<Kind, int>> kinds;
    for (const SessionHistory::Event& event : history.events())
        kinds.emplace_back(event.kind, int(kStart.secsTo(event.time)));
    // Six events from seven calls, as the first load changed nobody. The pairs at 10 and at 90
    // each share one time, and the notice stands second in both because it was recorded second.
    EXPECT_EQ(kinds, (std::vector<std::pair<Kind, int>>{{Kind::Joined, 10}, {Kind::Notice, 10}, {Kind::Failed, 20},
                                                         {Kind::Notice, 80}, {Kind::Left, 90}, {Kind::Notice, 90}}));
    EXPECT_EQ(history.points().size(), 4u) << "three loads and a failure; the notices add none";
    // Event 1 is the first notice, at second 10. It carries no name although its text speaks of a
    // server and a count.
    EXPECT_TRUE(history.events()[1].name.isEmpty());
}

TEST(SessionNotices, AreBoundedByTheirTextAsNamesAre)
{
    const QString line(1000, u'x');
    // Room for exactly two such notices as eventBytes() counts them, so the third can be kept only
    // by dropping one.
    SessionHistory history(100, SessionHistory::eventBytes(line) * 2);
    history.recordNotice(kStart, line);
    // One notice must cost just what eventBytes() says for its text, or the bound above would not
    // mean two.
    EXPECT_EQ(history.eventsBytes(), SessionHistory::eventBytes(line));
    history.recordNotice(kStart.addSecs(1), line);
    history.recordNotice(kStart.addSecs(2), line);
    ASSERT_EQ(history.events().size(), 2u) << "the oldest went to make room";
    // The notice of second 0 is gone, and the one of second 1 is now the front.
    EXPECT_EQ(history.events().front().time, kStart.addSecs(1));
}

TEST(SessionNotices, AreNoPlayerEventsToTheHistoryWindowsSource)
{
    const SessionHistory history = aSession();
    const SessionHistorySource source(history);
    std::vector<std::string> found;
    for (const HistorySource::Event& event : source.events(0, kStart.addSecs(100).toMSecsSinceEpoch(), QString()))
        found.push_back(event.name.isEmpty() ? "(failed)" : event.name.toStdString());
    // Three of the session's six events. Notices have empty names too, so one let through by the
    // source would show up here as a further "(failed)".
    EXPECT_EQ(found, (std::vector<std::string>{"Alena", "(failed)", "Alena"}));
    EXPECT_EQ(source.names(), QStringList{"Alena"}) << "a notice names no player of its own";
}

// One export: `from` and `to` are seconds after kStart, and `written` is the whole output, header
// line included where the format has one.
struct ExportCase {
    const char* name;
    HistoryFormat format;
    int from;
    int to;
    std::string written;
    // GoogleTest finds this by its name and prints the row's name for a failing parameter instead
    // of the bytes of the struct.
    friend void PrintTo(const ExportCase& c, std::ostream* out) { *out << c.name; }
};

class SessionNoticesExport : public ::testing::TestWithParam<ExportCase> {};

TEST_P(SessionNoticesExport, WritesEachNoticeAsAnEventRow)
{
    const ExportCase& c = GetParam();
    const SessionHistory history = aSession();
    std::string written;
    writeSessionHistory(history, "a.xml", HistoryTable::Events, kStart.addSecs(c.from).toMSecsSinceEpoch(),
                        kStart.addSecs(c.to).toMSecsSinceEpoch(), c.format, [&](std::string_view text) {
                            // Appended, so the comparison is the same however many pieces the
                            // writer hands over.
                            written += text;
                            return true;
                        });
    EXPECT_EQ(written, c.written);
}

// The end of a range belongs to it: both ranges that end at 90 hold the events of second 90. The
// range 15 to 85 drops the pairs at 10 and 90 and leaves the failure at 20 and the notice at 80. A
// quote inside a quoted CSV field is doubled, so "Jih" is written as ""Jih"". A field with nothing
// to say is empty in CSV and null in JSON lines, and the failure's row leaves its cause empty.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionNoticesExport,
    ::testing::Values(
        ExportCase{"csv: the text in the last column, quoted where it must be", HistoryFormat::Csv, 0, 90,
                   "time,roster,name,event,cause\r\n" + local(10) + ",a.xml,Alena,joined,\r\n" + local(10) +
                       ",a.xml,,notice,Hvozd: Hráčů je teď 1 — Upozornění při počtu hráčů ≥ 1\r\n" + local(20) +
                       ",a.xml,,failed,\r\n" + local(80) +
                       ",a.xml,,notice,Hvozd: Server je nedostupný — Soupisku se nedaří načíst od 12:00:20 (déle "
                       "než 1 min)\r\n" +
                       local(90) + ",a.xml,Alena,left,\r\n" + local(90) +
                       ",a.xml,,notice,\"Hvozd, \"\"Jih\"\": Server je znovu dostupný — Výpadek trval 1 min 10 s\"\r\n"},
        ExportCase{"csv: a range holds the notices made within it only", HistoryFormat::Csv, 15, 85,
                   "time,roster,name,event,cause\r\n" + local(20) + ",a.xml,,failed,\r\n" + local(80) +
                       ",a.xml,,notice,Hvozd: Server je nedostupný — Soupisku se nedaří načíst od 12:00:20 (déle "
                       "než 1 min)\r\n"},
        ExportCase{"json lines: no name, the text as the cause", HistoryFormat::JsonLines, 85, 90,
                   R"({"time": ")" + local(90) +
                       R"(", "roster": "a.xml", "name": "Alena", "event": "left", "cause": null})" + "\n" +
                       R"({"time": ")" + local(90) +
                       R"(", "roster": "a.xml", "name": null, "event": "notice", "cause": "Hvozd, \"Jih\": Server je znovu dostupný — Výpadek trval 1 min 10 s"})" +
                       "\n"}),
    testsupport::nameOfRow);

} // namespace
} // namespace follow
