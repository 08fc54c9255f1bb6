// The history window on a recording: the plot drawn from it, following a recorder, the roster
// box, and "Exportovat…" (the file equals what vardello-dump --history --csv prints for the same
// range); the live session's export in the same columns.

#include "CommandLine.h"
#include "FileDialog.h"
#include "FormHarness.h"
#include "HistoryPlot.h"
#include "HistoryWindow.h"
#include "RecordingHistorySource.h"
#include "RecordingStore.h"
#include "SessionHistory.h"

#include "ChildProcess.h"
#include "FilesUnder.h"
#include "RowName.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QTest>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTreeView>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using follow::RecordTime;

// Whole seconds, so that --since and --until can name the same range.
const qint64 kStart = 1'798'131'600'000; // 2026-12-24T17:00:00Z

// Turns a second of the test's clock, counted from kStart, into a recorder's time. Seconds below
// zero are used too: a load at second 0 gets a modified time of timeAt(-2), which is 16:59:58 UTC.
RecordTime timeAt(qint64 second)
{
    return RecordTime(std::chrono::milliseconds(kStart + second * 1000));
}

// The ISO format drops the milliseconds, so only whole seconds come through unchanged; the UTC
// zone adds the Z. kStart + 20 000 gives 2026-12-24T17:00:20Z.
std::string isoUtc(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc()).toString(Qt::ISODate).toStdString();
}

// Adds one successful load. The file's modified time is set two seconds before the load, so the
// two times differ in the export and one can't stand for the other unnoticed. A failing ASSERT
// leaves only this helper, which has to return void for it; the calling test runs on, marked as
// failed.
void recordLoad(follow::RecordingStore& store, std::string_view roster, qint64 second,
                const std::vector<std::string_view>& names)
{
    follow::LoadToRecord load;
    load.roster = roster;
    load.loadedAt = timeAt(second);
    load.modified = timeAt(second - 2);
    load.names = names;
    ASSERT_FALSE(store.record(load));
}

// Adds a failed load: the failure text is set, while the modified time and the names keep their
// defaults.
void recordFailure(follow::RecordingStore& store, std::string_view roster, qint64 second)
{
    follow::LoadToRecord load;
    load.roster = roster;
    load.loadedAt = timeAt(second);
    load.failure = "cannot read: no such file";
    ASSERT_FALSE(store.record(load));
}

// The opening yields either a store or an error. An ASSERT can't be used in a function that
// returns a value, so the error is thrown instead, and gtest reports it as a failure of the
// running test. The store is moved out of the result, and the caller owns it.
follow::RecordingStore openStore(const QString& path)
{
    auto opening = follow::RecordingStore::open(QFile::encodeName(path).toStdString());
    if (auto* error = std::get_if<follow::StoreError>(&opening))
        throw std::runtime_error(error->message);
    return std::move(std::get<follow::RecordingStore>(opening));
}

// A file that can't be opened gives the text "(missing)", so that a comparison tells it from a
// file that is there but empty.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Two rosters, names that want quoting, a failure: a second load every ten seconds for two minutes.
void writeTwoRosters(const QString& path)
{
    // The store is local, so it is gone by the time a test opens its window on the finished
    // recording.
    follow::RecordingStore store = openStore(path);
    for (qint64 s = 0; s <= 120; s += 10) {
        // The failure takes the place of the load at second 50, between the good ones at 40 and
        // 60, while "Line\nBreak" is on the roster.
        if (s == 50) {
            recordFailure(store, "a.xml", s);
        } else {
            std::vector<std::string_view> a{"Alena", "Ota, \"Great\""};
            // The name with a line break is in the loads at 30, 40, 60, 70 and 80 and is missing
            // from the one at 90, so it both joins and leaves within the recording. With the comma
            // and quotes of the other name it makes the CSV quoting work.
            if (s >= 30 && s < 90)
                a.push_back("Line\nBreak");
            recordLoad(store, "a.xml", s, a);
        }
        // The second roster's loads fall halfway between those of the first, at 5, 15 and so on to
        // 125, which keeps the recording in order of time. Cyril is there from the load at 65. The
        // comma in the address makes the roster column need quotes too.
        recordLoad(store, "http://127.0.0.1:8080/b,c.xml", s + 5, s < 60 ? std::vector<std::string_view>{"Bob"}
                                                                         : std::vector<std::string_view>{"Bob", "Cyril"});
    }
}

// Gives each test a folder of its own and the path of a recording that doesn't exist yet; the test
// makes the file itself, or leaves it out on purpose. The folder and what is in it go with the
// fixture.
class WindowOnRecording : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        path_ = folder_.filePath(QStringLiteral("rec.sqlite"));
    }
    QTemporaryDir folder_;
    QString path_;
};

// The expected text isn't written down here: the dump program is run on the same recording, and
// its output is compared with the exported file byte for byte. A change of columns, quoting or
// range in one of the two programs alone fails this test.
TEST_F(WindowOnRecording, ExportsTheRangeShownAsTheDumpPrintsIt)
{
    writeTwoRosters(path_);
    HistoryWindow window;
    ASSERT_EQ(window.openRecording(path_), std::nullopt);
    auto* rosters = window.findChild<QComboBox*>(QStringLiteral("rosterBox"));
    auto* plot = window.findChild<HistoryPlot*>(QStringLiteral("plot"));
    ASSERT_TRUE(rosters && plot);
    ASSERT_EQ(rosters->count(), 2);
    EXPECT_EQ(rosters->itemText(0), QStringLiteral("a.xml"));
    EXPECT_TRUE(rosters->isEnabled());

    struct Range {
        qint64 from;
        qint64 until; // whole seconds after the start; the view ends a millisecond before
    };
    for (int roster = 0; roster < 2; ++roster) {
        rosters->setCurrentIndex(roster);
        // Setting the index from code doesn't send activated, which QComboBox keeps for a choice
        // by the user, so the test sends it itself.
        emit rosters->activated(roster);
        // An ASSERT, because the dump below is asked for the window's roster: had the window
        // stayed on the first one, both programs would still agree and the second roster would go
        // untested.
        ASSERT_EQ(window.recording()->roster(), rosters->itemData(roster).toByteArray().toStdString());
        for (const Range range : {Range{20, 80}, Range{0, 200}}) {
            // For {20, 80} the view runs from kStart + 20 000 to kStart + 79 999, so the load at
            // second 80 stays out and the range cuts through sessions at both ends. {0, 200}
            // reaches past the last load, at 125.
            plot->setView({kStart + range.from * 1000, kStart + range.until * 1000 - 1});
            for (const auto& [table, option] : {std::pair{follow::HistoryTable::Counts, "--counts"},
                                                std::pair{follow::HistoryTable::Sessions, "--sessions"},
                                                std::pair{follow::HistoryTable::Events, "--events"}}) {
                const QString file = folder_.filePath(QStringLiteral("export.csv"));
                ASSERT_EQ(window.exportTo(table, file), std::nullopt);
                // The same table, roster and range as the export, the range given as whole seconds
                // in UTC, so the local zone of the machine has no part in it.
                const testsupport::ProgramRun dump = testsupport::runProgram(
                    VARDELLO_DUMP,
                    {"--history", path_.toStdString(), option, "--csv", "--roster", window.recording()->roster(),
                     "--since", isoUtc(kStart + range.from * 1000), "--until", isoUtc(kStart + range.until * 1000)});
                ASSERT_EQ(dump.exitStatus(), 0) << dump.err;
                EXPECT_EQ(bytesOf(file).toStdString(), dump.out)
                    << option << " of roster " << roster << " from " << range.from << " s";
                // Two outputs with nothing but a header would be equal as well. The header ends in
                // one line feed, so more than one is asked for.
                EXPECT_GT(std::count(dump.out.begin(), dump.out.end(), '\n'), 1) << "rows, not the header alone";
            }
        }
    }
}

// The store stays open and goes on writing while the window reads the same file, as with a
// recorder at work. Nothing tells the window of the new loads; it has to notice them itself, which
// is why the checks wait with eventually.
TEST_F(WindowOnRecording, FollowsARecorderThatAddsLoads)
{
    follow::RecordingStore store = openStore(path_);
    recordLoad(store, "a.xml", 0, {"Alena"});
    HistoryWindow window;
    ASSERT_EQ(window.openRecording(path_), std::nullopt);
    auto* events = window.findChild<QTreeView*>(QStringLiteral("events"));
    auto* rosters = window.findChild<QComboBox*>(QStringLiteral("rosterBox"));
    ASSERT_TRUE(events && rosters);
    EXPECT_EQ(events->model()->rowCount(), 1);
    EXPECT_FALSE(rosters->isEnabled()) << "one roster: nothing to choose";

    recordLoad(store, "a.xml", 5, {"Alena", "Bohdan"});
    recordLoad(store, "b.xml", 6, {"Cyril"});
    // The range belongs to the roster shown: its last load is at second 5, and the load of b.xml
    // at second 6 must not stretch it.
    EXPECT_TRUE(eventually([&] { return window.recording()->timeRange()->second == kStart + 5000; }));
    EXPECT_TRUE(eventually([&] { return events->model()->rowCount() == 2; }));
    // The newest event is in row 0, and column 1 holds the name.
    EXPECT_EQ(events->model()->index(0, 1).data().toString(), QStringLiteral("Bohdan"));
    EXPECT_EQ(rosters->count(), 2) << "the roster the recorder began since joins the box";
    EXPECT_TRUE(rosters->isEnabled());
}

// The file exists and can be read but holds plain text. Refusing it must leave the window without
// a recording and the file with the bytes it had.
TEST_F(WindowOnRecording, RefusesAFileThatIsNoRecordingInOneLine)
{
    QFile text(path_);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("time,count\n");
    text.close();
    HistoryWindow window;
    const std::optional<QString> failure = window.openRecording(path_);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(path_)) << failure->toStdString();
    EXPECT_FALSE(failure->contains(u'\n'));
    EXPECT_EQ(window.recording(), nullptr);
    EXPECT_EQ(bytesOf(path_), QByteArray("time,count\n"));
}

// The roster box beside the range buttons and the player field: a roster named by a long path or
// address keeps the field wide enough for a name, and keeps its end and its whole name in the tooltip.
TEST_F(WindowOnRecording, ARosterOfALongNameLeavesRoomForThePlayerField)
{
    // The path comes to 255 characters and the address to 231, each with its long run in the
    // middle, so that shortening there can keep both the beginning and the file's name.
    const std::string deep = "/srv/" + std::string(240, 'd') + "/hvozd.xml";
    const std::string address = "https://roster." + std::string(200, 'x') + ".example/lom.xml";
    struct Case {
        const char* name;
        std::string roster;
        bool shortened;
    };
    const std::vector<Case> cases = {
        {"short name kept whole", "a.xml", false},
        {"deep path elided in the middle", deep, true},
        {"long address elided in the middle", address, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path. With the last case's file left in place its roster would be in
        // the box too, and the count of one below would fail. On the first pass there is nothing
        // to remove, and the result is ignored.
        QFile::remove(path_);
        {
            // The inner block ends the store's life before the window opens the recording.
            follow::RecordingStore store = openStore(path_);
            recordLoad(store, c.roster, 0, {"Alena"});
        }
        HistoryWindow window;
        ASSERT_EQ(window.openRecording(path_), std::nullopt);
        window.show();
        auto* rosters = window.findChild<QComboBox*>(QStringLiteral("rosterBox"));
        auto* player = window.findChild<QLineEdit*>(QStringLiteral("player"));
        ASSERT_TRUE(rosters && player);
        ASSERT_EQ(rosters->count(), 1);
        const QString whole = QString::fromStdString(c.roster);
        // The item's data holds the full roster name whatever its text shows, so a shortened text
        // can't lead to the wrong roster.
        EXPECT_EQ(rosters->itemData(0).toByteArray().toStdString(), c.roster) << "chosen by its bytes";
        EXPECT_EQ(rosters->itemData(0, Qt::ToolTipRole).toString(), whole);
        const QString shown = rosters->itemText(0);
        EXPECT_EQ(shown != whole, c.shortened) << shown.toStdString();
        // The last eight characters are "vozd.xml" for the path and "/lom.xml" for the address.
        // For "a.xml", shorter than eight, right gives the whole name.
        EXPECT_TRUE(shown.endsWith(whole.right(8))) << "the file's name stays in sight: " << shown.toStdString();
        player->setText(QStringLiteral("Alena"));
        // Lets the layout settle; the widths read before that could be out of date.
        QApplication::processEvents();
        // The least width is measured in the field's own font, with a name of common length, so
        // the check doesn't hang on a number of pixels that another font or platform would change.
        EXPECT_GE(player->width(), player->fontMetrics().horizontalAdvance(QStringLiteral("Radek Novák")))
            << "the field " << player->width() << " px, the box " << rosters->width() << " px";
    }
}

// Esc while the player field's completion list is open closes the list, not the window (which,
// opened on a recording alone, ends the program); the next Esc closes the window.
TEST_F(WindowOnRecording, EscClosesTheCompletionListBeforeTheWindow)
{
    writeTwoRosters(path_);
    HistoryWindow window;
    ASSERT_EQ(window.openRecording(path_), std::nullopt);
    window.show();
    // Without an active window the field wouldn't get the focus, and the completion list would
    // have nothing to open for.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* player = window.findChild<QLineEdit*>(QStringLiteral("player"));
    ASSERT_TRUE(player && player->completer());
    player->setFocus();
    QTest::keyClicks(player, QStringLiteral("l"));
    QAbstractItemView* list = player->completer()->popup();
    ASSERT_TRUE(eventually([&] { return list->isVisible(); })) << "the names holding an l are offered";
    // The key goes to the list and not to the field, since an open popup is what receives the
    // keyboard. The second Esc goes to the field.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return !list->isVisible(); }));
    EXPECT_TRUE(window.isVisible()) << "the window stays";
    QTest::keyClick(player, Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return !window.isVisible(); })) << "with the list gone, Esc closes the window";
}

// A day at a load a minute: the count going 10, 30, 10, ... but for two steady hours of 40, three
// hours of failures and three hours when nothing was recorded.
TEST_F(WindowOnRecording, DrawsADayWithItsBandGapsAndFailures)
{
    {
        // The store lives in this block alone, so the recording is finished before the reader
        // below opens it.
        follow::RecordingStore store = openStore(path_);
        std::vector<std::string> names;
        for (int i = 0; i < 40; ++i)
            names.push_back(std::string(1, 'p').append(std::to_string(i)));
        // Both ends are included: 1441 minutes, of which 180 are skipped and 180 recorded as
        // failures.
        for (qint64 minute = 0; minute <= 24 * 60; ++minute) {
            const qint64 hour = minute / 60;
            if (hour >= 14 && hour < 17)
                continue; // the recorder was stopped
            if (hour >= 8 && hour < 11) {
                recordFailure(store, "a.xml", minute * 60);
                continue;
            }
            // Minute 121, in hour 2, is odd and gets 30 names; minute 122 gets 10; minute 300, in
            // hour 5, gets 40. At 600 pixels for 1440 minutes more than two loads share a column,
            // so the swing between 10 and 30 shows as a band.
            const std::size_t count = hour >= 4 && hour < 6 ? 40 : minute % 2 == 0 ? 10 : 30;
            recordLoad(store, "a.xml", minute * 60,
                       std::vector<std::string_view>(names.begin(), names.begin() + static_cast<long>(count)));
        }
    }
    auto reader = follow::RecordingReader::open(QFile::encodeName(path_).toStdString());
    ASSERT_TRUE(std::holds_alternative<follow::RecordingReader>(reader));
    // The source takes the reader over, and the plot is given only the source's address. Declared
    // before the plot, the source is destroyed after it.
    const follow::RecordingHistorySource source(std::move(std::get<follow::RecordingReader>(reader)));
    HistoryPlot shown;
    HistoryPlot* plot = &shown;
    plot->setSource(&source);
    plot->resize(600, 240);
    // The plot is rendered into an image without being shown, so single pixels can be looked at.
    QImage image(plot->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    plot->render(&image);
    const QRectF area = plot->plotArea();
    const QColor base = plot->palette().color(QPalette::Base);
    // Turns a count into a pixel row, taking the axis to run from 0 to 50 for a highest count of
    // 40: a count of 25 is at half the height. If the plot chose another top for its axis, the
    // checks below would look in the wrong places.
    const auto y = [&](double count) { return int(area.bottom() - area.height() * count / 50); };
    const auto x = [&](double hour) { return int(plot->xOf(kStart + qint64(hour * 3600 * 1000))); };
    // The sum of the differences of the three channels, from 0 for the same colour to 765 between
    // black and white. The band is asked to be more than 30 from the background, which leaves its
    // exact shade open.
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };

    EXPECT_GT(distance(image.pixelColor(x(2), y(25)), base), 30) << "the band between 10 and 30";
    EXPECT_EQ(image.pixelColor(x(2), y(35)), base) << "nothing above the highest";
    // In hour 5 the count stays at 40, so the places just below and above that line, at 33 and 45,
    // must be plain background.
    EXPECT_EQ(image.pixelColor(x(5), y(33)), base) << "no band where the count stays";
    EXPECT_EQ(image.pixelColor(x(5), y(45)), base);
    // The middle of the hours of failures, 8 to 11, and of the hours without records, 14 to 17.
    // Neither may be bridged by a line or a band from the counts on either side.
    for (const double hour : {9.5, 15.5}) {
        for (double count : {5.0, 10.0, 20.0, 30.0, 40.0})
            EXPECT_EQ(image.pixelColor(x(hour), y(count)), base) << "a gap at " << hour << " h, " << count;
        EXPECT_NE(distance(image.pixelColor(x(hour), y(0)), plot->palette().color(QPalette::Highlight)), 0)
            << "not a line at zero either, at " << hour << " h";
    }
    // The marks of failures are looked for five pixels below the plot area. That strip is what
    // tells the two kinds of gap apart, as both look empty above it.
    EXPECT_EQ(image.pixelColor(x(9.5), int(area.bottom() + 5)), plot->failureColour()) << "the failures marked";
    EXPECT_EQ(image.pixelColor(x(15.5), int(area.bottom() + 5)), base) << "a time unrecorded is no failure";
    image.save(folder_.filePath(QStringLiteral("day.png")));
    // With this variable set to a folder, the picture outlives the test's own folder and can be
    // looked at.
    if (const char* keep = std::getenv("VARDELLO_KEEP_SCREENS"))
        image.save(QString::fromLocal8Bit(keep) + QStringLiteral("/recording-day.png"));
}

// The expected files are written out in full here, since a live session has no recording that the
// dump could read. One name joins and leaves, one stays on, and one load fails, so that filled and
// empty columns both occur.
TEST(LiveExport, WritesTheSessionInTheRecordingsColumns)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(kStart);
    follow::SessionHistory history;
    history.recordLoad(start, 1, {"Alena"}, {});
    history.recordLoad(start.addSecs(10), 2, {"Ota, \"Great\""}, {});
    history.recordFailure(start.addSecs(20));
    history.recordLoad(start.addSecs(30), 1, {}, {"Alena"});
    HistoryWindow window;
    window.setHistory(&history);
    window.setRosterName(QStringLiteral("a,b.xml"));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("live.csv"));
    // The expected times pass through the same local formatting as the export's, so the test holds
    // in whatever time zone it runs.
    const auto local = [&](qint64 second) { return follow::formatLocalTime(timeAt(second)); };

    ASSERT_EQ(window.exportTo(follow::HistoryTable::Counts, file), std::nullopt);
    // A live load carries no separate file time, and the modified column repeats the time of the
    // load. The failure's row has nothing but its time and the roster.
    EXPECT_EQ(bytesOf(file).toStdString(), "time,roster,modified,count,failure\r\n" +
                                               local(0) + ",\"a,b.xml\"," + local(0) + ",1,\r\n" +
                                               local(10) + ",\"a,b.xml\"," + local(10) + ",2,\r\n" +
                                               local(20) + ",\"a,b.xml\",,,\r\n" +
                                               local(30) + ",\"a,b.xml\"," + local(30) + ",1,\r\n");
    ASSERT_EQ(window.exportTo(follow::HistoryTable::Sessions, file), std::nullopt);
    // The player still on has an empty left column. The quotes inside the name are doubled and the
    // whole is put in quotes, as the comma in it requires.
    EXPECT_EQ(bytesOf(file).toStdString(), "roster,name,joined,left\r\n"
                                           "\"a,b.xml\",Alena," + local(0) + "," + local(30) + "\r\n"
                                           "\"a,b.xml\",\"Ota, \"\"Great\"\"\"," + local(10) + ",\r\n");
    ASSERT_EQ(window.exportTo(follow::HistoryTable::Events, file), std::nullopt);
    EXPECT_EQ(bytesOf(file).toStdString(), "time,roster,name,event,cause\r\n" +
                                               local(0) + ",\"a,b.xml\",Alena,joined,\r\n" +
                                               local(10) + ",\"a,b.xml\",\"Ota, \"\"Great\"\"\",joined,\r\n" +
                                               local(20) + ",\"a,b.xml\",,failed,\r\n" +
                                               local(30) + ",\"a,b.xml\",Alena,left,\r\n");
    // The three exports went to one path, each replacing the one before, so a single file must be
    // left.
    EXPECT_EQ(testsupport::filesUnder(folder.path()), QStringList{QStringLiteral("live.csv")}) << "the export alone, no file beside it";
}

// Two ways for an export to fail: nothing to write, and nowhere to write it. In both the caller
// gets a message and no file appears.
TEST(LiveExport, WritesNothingWhileTheHistoryIsEmptyAndLeavesAnUnwritableFileAlone)
{
    follow::SessionHistory history;
    HistoryWindow window;
    window.setHistory(&history);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("live.csv"));
    EXPECT_TRUE(window.exportTo(follow::HistoryTable::Counts, file));
    EXPECT_FALSE(QFile::exists(file));

    // With one load in the history the refusal that follows can only come from the path, whose
    // folders don't exist.
    history.recordLoad(QDateTime::fromMSecsSinceEpoch(kStart), 1, {"Alena"}, {});
    window.historyGrew();
    const QString intoNothing = folder.filePath(QStringLiteral("no/such/folder/live.csv"));
    const std::optional<QString> failure = window.exportTo(follow::HistoryTable::Counts, intoNothing);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains(intoNothing)) << failure->toStdString();
    EXPECT_EQ(testsupport::filesUnder(folder.path()), QStringList());
}

// "Otevřít záznam…" in the live session's window: the program's own dialog, then the recording in
// a window of its own, the live one left as it was.
TEST_F(WindowOnRecording, TheLiveWindowOpensARecordingInAWindowOfItsOwn)
{
    writeTwoRosters(path_);
    follow::SessionHistory history;
    history.recordLoad(QDateTime::fromMSecsSinceEpoch(kStart), 1, {"Alena"}, {});
    HistoryWindow live;
    live.setHistory(&history);
    live.show();
    auto* open = live.findChild<QToolButton*>(QStringLiteral("openButton"));
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->isVisible());
    bool chosen = false;
    // The click below returns only once the modal dialog is closed, so the dialog has to be served
    // from inside its own event loop. The timer is started before the click and looks every 10 ms
    // until the dialog is up.
    QTimer chooser;
    chooser.setInterval(10);
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<FileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the dialog is accepted, so that the timer can't fire into it a second
        // time while it closes.
        chooser.stop();
        dialog->findChild<QLineEdit*>(QStringLiteral("nameEdit"))->setText(path_);
        dialog->accept();
        chosen = true;
    });
    chooser.start();
    open->click();
    EXPECT_TRUE(chosen) << "the dialog was shown";
    // The live window hands out no pointer to the one it opens, so it is looked for among the
    // top-level widgets: a HistoryWindow other than the live one that has a recording.
    HistoryWindow* opened = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* history = qobject_cast<HistoryWindow*>(window); history && history != &live && history->recording())
            opened = history;
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->recording()->rosters().size(), 2u);
    EXPECT_EQ(live.recording(), nullptr) << "the live window stays live";
    EXPECT_FALSE(opened->findChild<QToolButton*>(QStringLiteral("openButton"))->isVisible());
    // The pointer turns null when the window is deleted, which may happen only after close has
    // returned, hence the wait. After close the plain pointer must not be used any more.
    QPointer<HistoryWindow> going(opened);
    opened->close();
    EXPECT_TRUE(eventually([&] { return going.isNull(); })) << "it goes when closed";
}

// A recording that can't be read ends the program before any window shows: one line, exit 1.
TEST_F(WindowOnRecording, TheProgramRefusesAnUnreadableRecordingInOneLine)
{
    // The name is inside an empty folder, so the last check also shows that opening a missing
    // recording doesn't create one.
    const std::string missing = folder_.filePath(QStringLiteral("missing.sqlite")).toStdString();
    // The real program is started, on Qt's offscreen platform, so the test needs no display.
    const testsupport::ProgramRun run =
        testsupport::runProgram(VARDELLO_WINDOW_PROGRAM, {"-platform", "offscreen", "--history", missing});
    // A recording that can't be opened gives 1; a command line that can't be understood gives 2,
    // as the table of options below expects.
    EXPECT_EQ(run.exitStatus(), 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vardello: " + missing + ": no such recording\n");
    EXPECT_EQ(testsupport::filesUnder(folder_.path()), QStringList()) << "nothing made in its place";
}

// One command line and what becomes of it. PrintTo makes gtest show the row's name in place of its
// raw bytes.
struct WindowHistoryCase {
    const char* name;
    QStringList arguments;
    // Empty: taken, the recording being "r.sqlite".
    QString error;
    friend void PrintTo(const WindowHistoryCase& c, std::ostream* out) { *out << c.name; }
};

class WindowHistoryOption : public testing::TestWithParam<WindowHistoryCase> {};

TEST_P(WindowHistoryOption, TakesARecordingAloneOrSaysWhy)
{
    const WindowHistoryCase& c = GetParam();
    // The program's name goes first, as in argv; the rows hold only what follows it.
    const CommandLine command = parseCommandLine(QStringList{QStringLiteral("vardello")} + c.arguments);
    if (c.error.isEmpty()) {
        EXPECT_EQ(command.action, CommandLine::Action::Run) << command.text.toStdString();
        EXPECT_EQ(command.history, std::optional<std::string>("r.sqlite"));
        // The recording must not be taken for a roster file as well.
        EXPECT_FALSE(command.file);
        return;
    }
    EXPECT_EQ(command.action, CommandLine::Action::Error);
    EXPECT_EQ(command.exitCode, 2);
    // The rows give only the middle of the message. For a missing value the whole is "vardello:
    // option '--history' needs a value", then the line that points to --help.
    EXPECT_EQ(command.text, QStringLiteral("vardello: ") + c.error + QStringLiteral("\nTry 'vardello --help'.\n"));
}

// The first two rows are accepted, the second with a shortened option and its value after an
// equals sign. The other six are refused. --watch comes before --history while --notify and
// --record come after it, so the refusal is tried in both orders.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowHistoryOption,
    testing::Values(
        WindowHistoryCase{"a recording", {"--history", "r.sqlite"}, {}},
        WindowHistoryCase{"a recording by a prefix", {"--hi=r.sqlite"}, {}},
        WindowHistoryCase{"with a roster", {"--history", "r.sqlite", "a.xml"},
                          "--history reads a recording, not the roster 'a.xml'"},
        WindowHistoryCase{"with --watch", {"--watch", "--history", "r.sqlite"}, "--watch is for a roster, not --history"},
        WindowHistoryCase{"with --notify", {"--history", "r.sqlite", "--notify", "Ota"},
                          "--notify is for a roster, not --history"},
        WindowHistoryCase{"with --record", {"--history", "r.sqlite", "--record", "w.sqlite"},
                          "--record is for a roster, not --history"},
        WindowHistoryCase{"without the recording", {"--history"}, "option '--history' needs a value"},
        WindowHistoryCase{"the dump's own table is unknown here", {"--history", "r.sqlite", "--counts"},
                          "unknown option '--counts'"}),
    testsupport::nameOfRow);

} // namespace
