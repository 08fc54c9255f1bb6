// What the live view tells the user, kept in the session's history and shown in its events list
// (quiet hours only keep it off the desktop), and all notices of one load in one notification.

#include "DesktopNotifier.h"
#include "HistoryWindow.h"
#include "LiveHistory.h"
#include "NotificationService.h"
#include "RowName.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QTemporaryDir>
#include <QDBusConnection>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTreeView>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace {

using Op = follow::CountRule::Op;

// Day and time are all a case has to give, because the month is fixed to December 2026. Days 24
// and 25 are enough to cross midnight, which the quiet hours case needs.
QDateTime at(int day, const char* time)
{
    return QDateTime(QDate(2026, 12, day), QTime::fromString(QString::fromLatin1(time), QStringLiteral("HH:mm:ss")));
}

// One load as the live view hands it over: the user's clock and the roster's time the same.
struct Load {
    QDateTime time;
    // When false, feed passes on only the time; the count, the names and the limit are ignored.
    bool ok = true;
    int count = 0;
    QStringList joined = {};
    QStringList left = {};
    // Left out, the roster gives no player limit. The loads that set it use 2, so a count of 2
    // makes the server full.
    std::optional<qint64> limit = std::nullopt;
};

// The two values fill time and ok by position, so a new field in front of them would silently
// shift them; the rest keep their defaults.
Load failedAt(QDateTime time)
{
    return {std::move(time), false};
}

// The cases fill these fields by position, so their order is part of the table's format. A row
// reads "time|name|what happened"; a notice has no player in the name column and so shows as
// "time||text".
struct Sequence {
    const char* name;
    follow::AlertRules rules;
    QStringList watched;
    std::vector<Load> loads;
    // The events list as shown, newest first: time, name and what happened.
    QStringList rows;
    // Of each notice in the order made: whether the desktop was to be told.
    std::vector<bool> forDesktop;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
    // instead of the raw bytes of the struct.
    friend void PrintTo(const Sequence& c, std::ostream* out) { *out << c.name; }
};

// No connection is registered under this name, so Qt gives back an unconnected one and no
// notification leaves the test. The tests that use it read the forDesktop flag of each notice
// instead.
QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("vardello-test-no-bus"));
}

// Reads the model the view itself uses, so its order and any filter typed in the window count in
// the result. The three columns are joined with a bar, and an empty column stays visible as two
// bars in a row.
QStringList shownRows(const QAbstractItemModel& model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows.push_back(model.index(row, 0).data().toString() + u'|' + model.index(row, 1).data().toString() + u'|' +
                       model.index(row, 2).data().toString());
    return rows;
}

// Runs the loads through a live history whose clock each load sets.
struct Session {
    // Rules, watched names and clock are all in place before the session starts, so the first load
    // is already judged by them. The bus connector can be replaced by tests that want real
    // notifications; by default nothing is connected.
    explicit Session(const Sequence& c, LiveHistory::BusConnector bus = noBus) : live(&main, std::move(bus))
    {
        live.setAlertRules(c.rules);
        for (const QString& name : c.watched)
            live.setWatched(name, true);
        // The lambda reads the member at every call rather than a copy, so changing now moves the
        // clock of the live history.
        live.setClock([this] { return now; });
        live.startSession();
        live.showWindow();
    }
    void feed(const Load& load)
    {
        // Has to come before the load is recorded: the live history asks its clock through now,
        // and a stale value would give it the time of the load before.
        now = load.time;
        // The server's name travels with the figures, and it is where the "Hvozd: " in front of
        // the count, full and down notices comes from. A failure carries only a time, so the name
        // must be known from an earlier load.
        if (load.ok)
            live.recordLoad(load.time, load.count, load.joined, load.left,
                            follow::LoadFigures{QStringLiteral("Hvozd"), load.count, load.limit});
        else
            live.recordFailure(load.time);
    }
    // The view is looked up by its object name, so the name set in the window and the one here
    // must change together; otherwise this is null and the callers dereference it.
    [[nodiscard]] QTreeView* events() const { return live.historyWindow()->findChild<QTreeView*>("events"); }

    // Declared before live, which takes its address. Members are destroyed in reverse order, so
    // the widget outlives the live history.
    QWidget main;
    LiveHistory live;
    // Null until the first feed, so the session starts before the clock has a valid time.
    QDateTime now;
};

class NoticesInTheHistory : public ::testing::TestWithParam<Sequence> {};

// Feeds one case's loads and compares two outcomes: the rows in the events list, and for each
// notice whether the desktop was to hear of it. The two are checked apart because quiet hours
// change only the second.
TEST_P(NoticesInTheHistory, StandInTheEventsList)
{
    const Sequence& c = GetParam();
    Session session(c);
    // Made after the session is set up and before the first load, so it catches the notices of the
    // loads and nothing else.
    QSignalSpy noticed(&session.live, &LiveHistory::noticed);
    for (const Load& load : c.loads)
        session.feed(load);
    EXPECT_EQ(shownRows(*session.events()->model()), c.rows);
    // The signal comes once for each notice, not once for each load, so a load with three notices
    // adds three flags here, in the order they were made.
    std::vector<bool> forDesktop;
    for (const QList<QVariant>& signal : noticed)
        forDesktop.push_back(signal.at(0).value<follow::Notice>().forDesktop);
    EXPECT_EQ(forDesktop, c.forDesktop);
}

// Without a second argument there are no quiet hours. The full and down rules keep their defaults,
// so a case built from this tests count rules alone.
follow::AlertRules counting(std::vector<follow::CountRule> counts, std::optional<follow::QuietHours> quiet = {})
{
    follow::AlertRules rules;
    rules.counts = std::move(counts);
    rules.quietHours = quiet;
    return rules;
}

// Two rules that one load can meet together: with a limit of 2, going from 1 player to 2 both
// fills the server and reaches the count, which gives two notices at the same time.
follow::AlertRules fullAndAtLeast(qint64 count)
{
    follow::AlertRules rules = counting({{Op::AtLeast, count}});
    rules.full = true;
    return rules;
}

follow::AlertRules downAfter(std::chrono::milliseconds duration)
{
    follow::AlertRules rules;
    rules.down = duration;
    return rules;
}

// The start is later than the end, so the span runs over midnight. In the cases 23:59:50 and
// 00:00:10 are quiet, while 07:00:00 is not: the end itself is already outside.
const follow::QuietHours kNight{QTime(22, 0), QTime(7, 0)};

// The first load of a case only sets the state to compare with, so a rule speaks when a later load
// changes from not met to met. In the quiet case the counts 1, 2, 0, 2 give three notices, and
// only the one at 07:00:00 goes to the desktop. In the down case the first failure is at 12:00:10
// and the one at 12:01:10 is exactly the minute allowed, which is enough; the load at 12:02:00
// ends an outage of 1 min 50 s, counted from the first failure.
INSTANTIATE_TEST_SUITE_P(
    Table, NoticesInTheHistory,
    ::testing::Values(
        Sequence{"a count crossing stands above the load's own events, at its time",
                 counting({{Op::AtLeast, 2}}),
                 {},
                 {{at(24, "12:00:00"), true, 1}, {at(24, "12:00:10"), true, 2, {"Bohdan"}}},
                 {"12:00:10||Hvozd: Hráčů je teď 2 — Upozornění při počtu hráčů ≥ 2", "12:00:10|Bohdan|připojil se"},
                 {true}},
        Sequence{"quiet hours across midnight keep the events, dated as they span two days",
                 counting({{Op::AtLeast, 2}, {Op::Equal, 0}}, kNight),
                 {},
                 {{at(24, "21:59:50"), true, 1},
                  {at(24, "23:59:50"), true, 2},
                  {at(25, "00:00:10"), true, 0},
                  {at(25, "07:00:00"), true, 2}},
                 {"25. 12. 2026 07:00:00||Hvozd: Hráčů je teď 2 — Upozornění při počtu hráčů ≥ 2",
                  "25. 12. 2026 00:00:10||Hvozd: Server je prázdný — Upozornění při počtu hráčů = 0",
                  "24. 12. 2026 23:59:50||Hvozd: Hráčů je teď 2 — Upozornění při počtu hráčů ≥ 2"},
                 {false, false, true}},
        Sequence{"a watched player is told in quiet hours, and kept like any notice",
                 counting({}, kNight),
                 {"Alena"},
                 {{at(24, "23:00:00"), true, 0}, {at(24, "23:00:10"), true, 1, {"Alena"}},
                  {at(24, "23:00:20"), true, 0, {}, {"Alena"}}},
                 {"23:00:20||Odpojil se: Alena", "23:00:20|Alena|odpojil se", "23:00:10||Připojil se: Alena",
                  "23:00:10|Alena|připojil se"},
                 {true, true}},
        Sequence{"down and back, each beside the load that told it",
                 downAfter(std::chrono::minutes(1)),
                 {},
                 {{at(24, "12:00:00"), true, 1}, failedAt(at(24, "12:00:10")), failedAt(at(24, "12:01:10")),
                  {at(24, "12:02:00"), true, 1}},
                 {"12:02:00||Hvozd: Server je znovu dostupný — Výpadek trval 1 min 50 s",
                  "12:01:10||Hvozd: Server je nedostupný — Soupisku se nedaří načíst od 12:00:10 (déle než 1 min)",
                  "12:01:10||soubor nelze načíst", "12:00:10||soubor nelze načíst"},
                 {true, true}},
        Sequence{"a load's several notices each stand on a row, in the order made",
                 fullAndAtLeast(2),
                 {"Alena"},
                 {{at(24, "12:00:00"), true, 1, {}, {}, 2}, {at(24, "12:00:10"), true, 2, {"Alena"}, {}, 2}},
                 {"12:00:10||Hvozd: Hráčů je teď 2 — Upozornění při počtu hráčů ≥ 2",
                  "12:00:10||Hvozd: Server je plný — Hráčů: 2 z 2", "12:00:10||Připojil se: Alena",
                  "12:00:10|Alena|připojil se"},
                 {true, true, true}},
        Sequence{"the first load says nothing of a server already full", fullAndAtLeast(2), {},
                 {{at(24, "12:00:00"), true, 2, {}, {}, 2}, {at(24, "12:00:10"), true, 2, {}, {}, 2}}, {}, {}}),
    testsupport::nameOfRow);

// Runs in the plain suite NoticesInTheHistory, while the table's cases run as
// Table/NoticesInTheHistory, so a test filter has to allow for both.
TEST(NoticesInTheHistory, TheNameFieldShowsTheNoticesThatNameThePlayer)
{
    // The expected rows and flags stay empty because this test compares the list itself, once for
    // each text typed.
    const Sequence c{"", fullAndAtLeast(2), {"Alena"},
                     {{at(24, "12:00:00"), true, 1, {}, {}, 2}, {at(24, "12:00:10"), true, 2, {"Alena"}, {}, 2},
                      {at(24, "12:00:20"), true, 1, {}, {"Bohdan"}, 2}},
                     {}, {}};
    Session session(c);
    for (const Load& load : c.loads)
        session.feed(load);
    auto* player = session.live.historyWindow()->findChild<QLineEdit*>("player");
    ASSERT_NE(player, nullptr);
    // Typed in lower case on purpose: the match ignores case, and it covers both the name column
    // of the join and the text of the notice.
    player->setText(QStringLiteral("alena"));
    EXPECT_EQ(shownRows(*session.events()->model()),
              QStringList({"12:00:10||Připojil se: Alena", "12:00:10|Alena|připojil se"}));
    player->setText(QStringLiteral("plný"));
    EXPECT_EQ(shownRows(*session.events()->model()), QStringList{"12:00:10||Hvozd: Server je plný — Hráčů: 2 z 2"})
        << "a notice's own words find it as well";
    EXPECT_EQ(session.events()->model()->index(0, 2).data(Qt::ToolTipRole).toString(),
              "Hvozd: Server je plný — Hráčů: 2 z 2")
        << "the whole text for a column too narrow for it";
    // The second load makes all three notices: Alena's joining, the server full and the count
    // reached. The third makes none, since Bohdan isn't watched and falling from 2 to 1 meets no
    // rule, so it adds only his leaving.
    player->clear();
    EXPECT_EQ(session.events()->model()->rowCount(), 5) << "three notices, Alena joining and Bohdan leaving";
}

// A server counted down while no load comes is told by the clock: kept at that time, after the
// session's last point, and still in the export of the range that follows the session's end.
TEST(NoticesInTheHistory, ADownToldWhileNoLoadCameIsKeptAndExported)
{
    QWidget main;
    // No clock is set here, unlike in Session, because the outage has to run out by itself in real
    // time; the limit of one second keeps the wait short.
    LiveHistory live(&main, noBus);
    live.setAlertRules(downAfter(std::chrono::seconds(1)));
    live.startSession();
    live.showWindow();
    QSignalSpy noticed(&live, &LiveHistory::noticed);
    // The roster's times lie behind the user's clock, as an old file's do.
    const QDateTime written = QDateTime::currentDateTime().addSecs(-60);
    // Gives the server's name that the notice is expected to begin with, as the failure after it
    // brings none.
    live.recordLoad(written, 1, {}, {}, follow::LoadFigures{QStringLiteral("Hvozd"), 1, std::nullopt});
    live.recordFailure(written.addSecs(10));
    // Runs the event loop until the notice comes, and gives up after 10 seconds. No load is
    // recorded meanwhile, so only the passing of time can bring it.
    ASSERT_TRUE(noticed.wait(10000));
    const QAbstractItemModel& events = *live.historyWindow()->findChild<QTreeView*>("events")->model();
    // The failure and the notice; the load itself had no one joining or leaving and adds no row.
    // The newest stands first, so row 0 is the notice.
    ASSERT_EQ(events.rowCount(), 2);
    // Only the beginning is compared, since the time that follows differs from run to run.
    EXPECT_TRUE(events.index(0, 2).data().toString().startsWith(
        QStringLiteral("Hvozd: Server je nedostupný — Soupisku se nedaří načíst od ")))
        << events.index(0, 2).data().toString().toStdString();
    // The failure lies about 50 seconds behind the real time, so a notice stamped with the
    // roster's time would not be later than it.
    EXPECT_GT(live.history().events().back().time, written.addSecs(10)) << "told at the user's time";

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("events.csv"));
    // An empty optional means the export succeeded.
    ASSERT_EQ(live.historyWindow()->exportTo(follow::HistoryTable::Events, file), std::nullopt);
    QFile exported(file);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = exported.readAll().split('\n');
    // The last line ends with a line break, so splitting gives an empty fourth piece after the
    // three real lines.
    ASSERT_EQ(lines.size(), 4) << "the header, the failure, the notice and the end";
    EXPECT_TRUE(lines[1].contains(",,failed,"));
    EXPECT_TRUE(lines[2].contains(",,notice,Hvozd: Server je nedostupný")) << lines[2].toStdString();
}

// What DesktopNotifier::notificationOf makes of one load's notices.
struct CombinedCase {
    const char* name;
    std::vector<follow::Notice> notices;
    // The summary and then the body; an empty optional means that no notification is to be shown.
    std::optional<follow::WatchList::Notice> shown;
    friend void PrintTo(const CombinedCase& c, std::ostream* out) { *out << c.name; }
};

// The headline is kept twice: with the server's name in the summary, for a notice shown alone, and
// bare in the last field, for a line under a title that already names the server. "Server je plný"
// thus gives "Hvozd: Server je plný" and "Server je plný". An empty server leaves out the prefix
// and the colon.
follow::Notice alert(const char* headline, const char* body = "", const char* server = "Hvozd")
{
    const QString name = QString::fromUtf8(server);
    const QString line = QString::fromUtf8(headline);
    return {follow::Notice::Kind::Count, name.isEmpty() ? line : name + QStringLiteral(": ") + line,
            QString::fromUtf8(body), true, name, line};
}

// Summary and headline are the same text, because a watched player's notice doesn't begin with the
// server's name. The server is still filled in, so that a combined title can take it.
follow::Notice watchedJoin(const char* names, const char* left = "")
{
    const QString summary = QStringLiteral("Připojil se: ") + QString::fromUtf8(names);
    return {follow::Notice::Kind::Joined, summary, QString::fromUtf8(left), true, QStringLiteral("Hvozd"), summary};
}

// All share one headline and differ in the number in the body, counted from 1, so a lost, doubled
// or reordered line shows in the comparison.
std::vector<follow::Notice> numbered(int count)
{
    std::vector<follow::Notice> notices;
    for (int i = 1; i <= count; ++i)
        notices.push_back(alert("Hráčů je teď 9", QStringLiteral("Upozornění %1").arg(i).toUtf8().constData()));
    return notices;
}

// The body expected for the first notices made by numbered: headline and body joined by a dash,
// with a line break between lines but none after the last.
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back(QStringLiteral("Hráčů je teď 9 — Upozornění %1").arg(i));
    return lines.join(u'\n');
}

class CombinedNotification : public ::testing::TestWithParam<CombinedCase> {};

TEST_P(CombinedNotification, TellsEveryNoticeOfTheLoad)
{
    EXPECT_EQ(DesktopNotifier::notificationOf(GetParam().notices), GetParam().shown);
}

// One notice passes through with its own summary and body. From two on, the title gives the server
// and the number, and each notice becomes one line, without a dash when its body is empty. Three
// more than kLinesShown still count in full in the title, while the body stops at kLinesShown
// lines and adds "… a 3 dalších".
INSTANTIATE_TEST_SUITE_P(
    Table, CombinedNotification,
    ::testing::Values(
        CombinedCase{"none", {}, std::nullopt},
        CombinedCase{"one reads as it is", {alert("Server je plný", "Hráčů: 8 z 8")},
                     follow::WatchList::Notice{"Hvozd: Server je plný", "Hráčů: 8 z 8"}},
        CombinedCase{"a watched player's joining and leaving are one notice", {watchedJoin("Alena", "Odpojil se: Ota")},
                     follow::WatchList::Notice{"Připojil se: Alena", "Odpojil se: Ota"}},
        CombinedCase{"two under the server's name, a line each",
                     {watchedJoin("Alena", "Odpojil se: Ota"), alert("Server je znovu dostupný", "Výpadek trval 5 min")},
                     follow::WatchList::Notice{"Hvozd: 2 upozornění",
                                               "Připojil se: Alena — Odpojil se: Ota\n"
                                               "Server je znovu dostupný — Výpadek trval 5 min"}},
        CombinedCase{"a server not known yet: the number alone",
                     {alert("Server je nedostupný", "od 12:00", ""), alert("Hráčů je teď 0", "", "")},
                     follow::WatchList::Notice{"2 upozornění", "Server je nedostupný — od 12:00\nHráčů je teď 0"}},
        CombinedCase{"a line break in a body keeps each notice one line",
                     {alert("Server je plný", "Hráčů: 8\nz 8"), alert("Hráčů je teď 8")},
                     follow::WatchList::Notice{"Hvozd: 2 upozornění",
                                               "Server je plný — Hráčů: 8 — z 8\nHráčů je teď 8"}},
        CombinedCase{"as many as the lines hold", numbered(DesktopNotifier::kLinesShown),
                     follow::WatchList::Notice{QStringLiteral("Hvozd: %1 upozornění").arg(DesktopNotifier::kLinesShown),
                                               numberedLines(DesktopNotifier::kLinesShown)}},
        CombinedCase{"beyond them the rest counted", numbered(DesktopNotifier::kLinesShown + 3),
                     follow::WatchList::Notice{QStringLiteral("Hvozd: %1 upozornění").arg(DesktopNotifier::kLinesShown + 3),
                                               numberedLines(DesktopNotifier::kLinesShown) + "\n… a 3 dalších"}}),
    testsupport::nameOfRow);

TEST(NoticesOnTheDesktop, AllOfOneLoadComeInOneNotificationThatReplacesTheLast)
{
    // Declared before the session, whose bus connector holds a reference to it, so it is destroyed
    // after it.
    NotificationDesk desk;
    const Sequence c{"", fullAndAtLeast(2), {"Tom & <b>Jerry</b>"}, {}, {}, {}};
    Session session(c, [&desk] { return desk.client(); });
    QSignalSpy notified(&desk.service(), &NotificationService::notified);
    // Sets the state to compare with and makes no notice, so the first notification belongs to the
    // load after it.
    session.feed({at(24, "12:00:00"), true, 1, {}, {}, 2});
    session.feed({at(24, "12:00:10"), true, 2, {"Tom & <b>Jerry</b>"}, {}, 2});
    ASSERT_TRUE(notified.wait(10000));
    ASSERT_EQ(desk.service().calls.size(), 1u) << "one notification for the load";
    EXPECT_EQ(desk.service().calls[0].summary, "Hvozd: 3 upozornění");
    // The body is read as markup by notification services, so the name's special characters must
    // arrive escaped, or "<b>" would turn into formatting. The summary is plain text, and further
    // down the same name is expected there unchanged.
    EXPECT_EQ(desk.service().calls[0].body, "Připojil se: Tom &amp; &lt;b&gt;Jerry&lt;/b&gt;\n"
                                            "Server je plný — Hráčů: 2 z 2\n"
                                            "Hráčů je teď 2 — Upozornění při počtu hráčů ≥ 2");

    // The count falls from 2 to 1, which meets neither rule, so the watched player's leaving is
    // the only notice.
    session.feed({at(24, "12:00:20"), true, 1, {}, {"Tom & <b>Jerry</b>"}, 2});
    ASSERT_TRUE(notified.wait(10000));
    ASSERT_EQ(desk.service().calls.size(), 2u);
    EXPECT_EQ(desk.service().calls[1].summary, "Odpojil se: Tom & <b>Jerry</b>") << "one notice alone, as it reads";
    // The new notification names the one before it, so the desktop swaps it instead of piling up a
    // second.
    EXPECT_EQ(desk.service().calls[1].replacesId, 41u);
}

// The second load makes two notices at 23:00:10: the count, silenced by the quiet hours, and
// Alena's joining, which is told regardless. With one left for the desktop, the notification must
// read as a single notice; counting the quiet one would give the title "Hvozd: 2 upozornění".
TEST(NoticesOnTheDesktop, QuietNoticesOfALoadStayOutOfItsNotification)
{
    NotificationDesk desk;
    const Sequence c{"", counting({{Op::AtLeast, 2}}, kNight), {"Alena"}, {}, {}, {}};
    Session session(c, [&desk] { return desk.client(); });
    QSignalSpy notified(&desk.service(), &NotificationService::notified);
    session.feed({at(24, "23:00:00"), true, 1});
    session.feed({at(24, "23:00:10"), true, 2, {"Alena"}});
    ASSERT_TRUE(notified.wait(10000));
    ASSERT_EQ(desk.service().calls.size(), 1u);
    EXPECT_EQ(desk.service().calls[0].summary, "Připojil se: Alena") << "the count's notice is quiet";
    EXPECT_EQ(desk.service().calls[0].body, "");
    EXPECT_EQ(session.events()->model()->rowCount(), 3) << "both notices kept, and the join";
}

} // namespace
