/*
 * Runs the real window against roster files that the tests rewrite, and checks what reaches the
 * screen: rows, labels, bold marks, tooltip, caption and failure box. A test writes a file and
 * switches the live view on, with a good first load on screen at once; it then rewrites the file
 * and runs the event loop until the follower has caught up. LiveWindow collects failure messages
 * in place of the box, while tests of the real box or of start-up build a FormHarness themselves.
 * EXPECT_EVENTUALLY_EQ evaluates the expected value once and the actual one again and again, so
 * the actual one must have no side effects.
 */
#include "LiveView.h"
#include "FormHarness.h"
#include "PlayerListView.h"
#include "QtPrinting.h"
#include "RowName.h"
#include "ServerWrites.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolTip>
#include <QDateTime>
#include <QScrollBar>
#include <QHeaderView>

#include <cstdio>
#include <ostream>

namespace {

using testsupport::deleteAndCreate;
using testsupport::renameOver;
using testsupport::writeFile;
using testsupport::writeFileNamed;

// Runs the event loop until `actual` equals `expected` or the patience runs out, then compares.
#define EXPECT_EVENTUALLY_EQ(actual, expected)                                                                         \
    do {                                                                                                               \
        const auto wanted = (expected);                                                                                \
        eventually([&] { return (actual) == wanted; });                                                                \
        EXPECT_EQ(actual, wanted);                                                                                     \
    } while (false)

// Short enough to keep the tests quick, long enough that a write of a few KiB is one change.
const follow::RosterFollower::Timing kQuick{std::chrono::milliseconds(20), std::chrono::milliseconds(40), 3};

// A whole roster whose player count is the number of names. The server's name goes in as it is and
// must hold no markup. Every player gets class 2, which one test replaces to break the file.
QByteArray rosterOf(const QStringList& names, const QString& server = QStringLiteral("Živý svět"))
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vardello>\n  <servername>" + server.toUtf8() +
                     "</servername>\n  <owner>Správce</owner>\n  <maxplayers>500</maxplayers>\n  <players>\n"
                     "    <playerscount>" +
                     QByteArray::number(names.size()) + "</playerscount>\n";
    // In the names & is replaced before <: the other way round, the & of a fresh "&lt;" would be
    // escaped again, and "A<B" would come out as "A&amp;lt;B".
    for (const QString& name : names)
        xml += "    <player><name>" + name.toUtf8().replace('&', "&amp;").replace('<', "&lt;") +
               "</name><level>10</level><race>1</race><class>2</class><zone>Les</zone><map>0</map>"
               "<honor>5</honor></player>\n";
    return xml + "  </players>\n</vardello>\n";
}

// The number has at least three digits, padded with zeros: ("A", 0, 3) gives "A 000", "A 001" and
// "A 002". The third argument is how many names to make, not the last number.
QStringList numbered(const QString& prefix, int from, int count)
{
    QStringList names;
    for (int i = from; i < from + count; ++i)
        names.push_back(prefix + QStringLiteral(" %1").arg(i, 3, 10, QLatin1Char('0')));
    return names;
}

// How a server may put a new snapshot in place.
enum class Rewrite { InPlace, ByRename, DeleteAndCreate };

// For a roster behind a symbolic link the path must be the target's own, since a rename over the
// link would put a plain file in the link's place.
void rewrite(const QString& path, const QByteArray& bytes, Rewrite how)
{
    switch (how) {
    case Rewrite::InPlace:
        writeFile(path, bytes);
        break;
    case Rewrite::ByRename:
        renameOver(path, bytes);
        break;
    case Rewrite::DeleteAndCreate:
        deleteAndCreate(path, bytes);
        break;
    }
}

// " — 18:04:12" or " — 24. 12. 2026 18:04:12" after "živě".
const QRegularExpression kCaptionTime(QStringLiteral("^Vardello — živě — ((?:\\d+\\. \\d+\\. \\d{4} )?\\d\\d:\\d\\d:\\d\\d)"));

// Lets the captions be compared without knowing when the file was written. A caption that has no
// time after "živě", as when the live view is off, comes back unchanged.
QString withoutTime(const QString& caption)
{
    const QRegularExpressionMatch found = kCaptionTime.match(caption);
    if (!found.hasMatch())
        return caption;
    // The three characters more are the " — " before the time: "Vardello — živě — 18:04:12"
    // becomes "Vardello — živě", and the mark of a failed reload after the time stays in place.
    return QString(caption).remove(found.capturedStart(1) - 3, found.capturedLength(1) + 3);
}

// A window in the live view on a roster file of its own, with the failure box recorded.
class LiveWindow : public FormHarness {
public:
    LiveWindow()
    {
        EXPECT_TRUE(folder.isValid());
        form->setLiveTiming(kQuick);
        form->setFailurePresenter([this](const QString& message) {
            // Noted before the callback runs, so that a test which runs the event loop in the
            // callback already finds the failure counted. Until the callback returns the window is
            // in the same state as with a box waiting for its answer.
            failures.push_back(message);
            if (whileBoxOpen)
                whileBoxOpen();
        });
    }

    // Writes the roster and switches the live view on with Ctrl+L.
    void goLive(const QByteArray& bytes)
    {
        // The file and its name must be in place before the key, because the first load happens
        // while the key is handled.
        writeFile(file, bytes);
        edit()->setText(file);
        QTest::keyClick(form.get(), Qt::Key_L, Qt::ControlModifier);
    }

    [[nodiscard]] QStringList names() const
    {
        QStringList result;
        for (int row = 0; row < rows()->rowCount(); ++row)
            result.push_back(rows()->index(row, 0).data().toString());
        return result;
    }
    // A cell for which the model gives no font yields a default QFont, which is not bold.
    [[nodiscard]] bool bold(int row, int column = 0) const
    {
        return rows()->index(row, column).data(Qt::FontRole).value<QFont>().bold();
    }
    [[nodiscard]] QStringList boldNames() const
    {
        QStringList result;
        for (int row = 0; row < rows()->rowCount(); ++row)
            if (bold(row))
                result.push_back(rows()->index(row, 0).data().toString());
        return result;
    }
    // Label 4 shows the player count; its tooltip tells who joined and who left, and the cause of
    // a failed reload.
    [[nodiscard]] QString tip() const { return label(4)->toolTip(); }
    // The caption without the time of the roster on screen, which captionTime() gives.
    [[nodiscard]] QString caption() const { return withoutTime(form->windowTitle()); }
    [[nodiscard]] QString captionTime() const
    {
        const QRegularExpressionMatch found = kCaptionTime.match(form->windowTitle());
        return found.hasMatch() ? found.captured(1) : QString();
    }
    // The row under the viewport's top left corner, or -1 when there is none there.
    [[nodiscard]] int topRow() const { return list()->indexAt(QPoint(0, 0)).row(); }
    [[nodiscard]] QString selectedName() const
    {
        const QModelIndexList selected = list()->selectionModel()->selectedIndexes();
        return selected.isEmpty() ? QString() : selected.front().data().toString();
    }
    [[nodiscard]] LiveView* live() const { return control<LiveView>("liveView"); }

    QTemporaryDir folder;
    // Built from the folder's path, so the folder must stay declared above it: members are
    // initialised in the order of their declaration.
    QString file = folder.filePath(QStringLiteral("roster.xml"));
    QStringList failures;
    // Runs inside the failure presenter, so for as long as it takes the window has its box open.
    // When it is empty, the box counts as closed at once.
    std::function<void()> whileBoxOpen;
};

const QString kLive = QStringLiteral("Vardello — živě");
// The live caption's mark for a reload that failed, with its cause.
QString cannotLoad(const char* cause)
{
    return QStringLiteral("Vardello — živě — soubor nelze načíst: ") + QString::fromUtf8(cause);
}

TEST(LiveView, IsOffAtStartAndCtrlLSwitchesItAndTheCaption)
{
    LiveWindow window;
    EXPECT_FALSE(window.form->isLive());
    EXPECT_EQ(window.caption(), "Vardello");

    window.goLive(rosterOf({QStringLiteral("Alena")}));
    EXPECT_TRUE(window.form->isLive());
    EXPECT_EQ(window.caption(), kLive);
    EXPECT_EVENTUALLY_EQ(window.names(), QStringList{"Alena"});

    QTest::keyClick(window.form.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(window.form->isLive());
    EXPECT_EQ(window.caption(), "Vardello");
    // Off again, the screen stays as it was.
    EXPECT_EQ(window.names(), QStringList{"Alena"});
}

TEST(LiveView, SwitchedOnLoadsAtOnceWithTheLabels)
{
    LiveWindow window;
    window.goLive(rosterOf({QStringLiteral("Alena"), QStringLiteral("Bohdan")}));
    // The first load runs as the live view comes on, before any change of the file.
    EXPECT_EQ(window.names(), (QStringList{"Alena", "Bohdan"}));
    EXPECT_EQ(window.labelTexts(), (std::array<QString, 4>{"Název Serveru: Živý svět", "Vlastník Serveru: Správce",
                                                           "Maximální počet hráčů: 500", "2"}));
    EXPECT_TRUE(window.failures.isEmpty());
}

// Each way a server puts its next snapshot in place is followed.
struct RewriteCase {
    const char* name;
    Rewrite how;
    // The window follows a symbolic link to the roster, which lives in another folder.
    bool throughLink = false;
};

// gtest finds this overload through the type of its argument and prints the case's name when a
// test fails, where it would otherwise print the bytes of the struct.
void PrintTo(const RewriteCase& param, std::ostream* out)
{
    *out << param.name;
}

class LiveFollowing : public testing::TestWithParam<RewriteCase> {};

TEST_P(LiveFollowing, ShowsEachNewSnapshot)
{
    LiveWindow window;
    QString written = window.file;
    if (GetParam().throughLink) {
        ASSERT_TRUE(QDir(window.folder.path()).mkdir(QStringLiteral("server")));
        written = window.folder.filePath(QStringLiteral("server/roster.xml"));
        writeFile(written, rosterOf(numbered(QStringLiteral("A"), 0, 3)));
        // The target is relative, and so is looked up from the link's own folder. The rewrites
        // below then happen in "server" and leave the folder of the followed name untouched, so
        // watching that folder alone would miss them.
        ASSERT_TRUE(QFile::link(QStringLiteral("server/roster.xml"), window.file));
        window.edit()->setText(window.file);
        QTest::keyClick(window.form.get(), Qt::Key_L, Qt::ControlModifier);
    } else {
        window.goLive(rosterOf(numbered(QStringLiteral("A"), 0, 3)));
    }
    ASSERT_EQ(window.names(), numbered(QStringLiteral("A"), 0, 3));

    // More than one round, because a follower may see the first replacement and lose the file by
    // it; the second round would then never arrive.
    for (int round = 1; round <= 3; ++round) {
        // The rounds give B 001 to 003, B 002 to 005 and B 003 to 007. Each differs from the one
        // before in its names and in its length, so an old snapshot can't pass for the new one.
        const QStringList next = numbered(QStringLiteral("B"), round, round + 2);
        rewrite(written, rosterOf(next), GetParam().how);
        EXPECT_EVENTUALLY_EQ(window.names(), next);
    }
    EXPECT_TRUE(window.failures.isEmpty());
    EXPECT_EQ(window.caption(), kLive);
}

INSTANTIATE_TEST_SUITE_P(Rewrites, LiveFollowing,
                         testing::Values(RewriteCase{"in_place", Rewrite::InPlace},
                                         RewriteCase{"renamed_over", Rewrite::ByRename},
                                         RewriteCase{"deleted_and_created", Rewrite::DeleteAndCreate},
                                         RewriteCase{"linked_target_in_place", Rewrite::InPlace, true},
                                         RewriteCase{"linked_target_renamed_over", Rewrite::ByRename, true}),
                         testsupport::nameOfRow);

TEST(LiveFollowing, BurstOfWritesEndsOnTheLastSnapshot)
{
    LiveWindow window;
    // A quiet period long enough that the writes, a few milliseconds apart, are one burst.
    window.form->setLiveTiming({std::chrono::milliseconds(100), std::chrono::milliseconds(40), 3});
    window.goLive(rosterOf({QStringLiteral("Alena")}));
    // Notes the row count at each reset of the model, which makes one entry per load that reaches
    // the screen. Connected after goLive(), it leaves out the first load.
    QStringList seen;
    QObject::connect(window.rows(), &QAbstractItemModel::modelReset, window.form.get(),
                     [&] { seen.push_back(QString::number(window.rows()->rowCount())); });
    // Each write reaches the event loop, and so the follower, on its own.
    int written = 0;
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, window.form.get(), [&] {
        ++written;
        // The nth write holds n names, so the row count tells which snapshot a load has read.
        writeFile(window.file, rosterOf(numbered(QStringLiteral("Vlna"), 0, written)));
        if (written == 20)
            writer.stop();
    });
    // Twenty writes 3 ms apart take about 60 ms, less than the quiet period of 100 ms.
    writer.start(3);
    EXPECT_EVENTUALLY_EQ(written, 20);
    EXPECT_EVENTUALLY_EQ(window.names(), numbered(QStringLiteral("Vlna"), 0, 20));
    // Gives a load that is still to come the time to show itself before the counts are read.
    FormHarness::settle();
    EXPECT_TRUE(window.failures.isEmpty());
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.back(), "20");
    EXPECT_LT(seen.size(), 20) << "a burst is not a load per write";
}

TEST(LiveFollowing, FileThatAppearsLaterIsLoadedWhenItComes)
{
    LiveWindow window;
    // Two seconds between the tries give the missing file time to appear before the tries run out,
    // so the caption never needs the failure mark.
    window.form->setLiveTiming({std::chrono::milliseconds(20), std::chrono::milliseconds(2000), 3});
    window.edit()->setText(window.file);
    window.form->setLive(true);
    writeFile(window.file, rosterOf({QStringLiteral("Pozdní")}));
    EXPECT_EVENTUALLY_EQ(window.names(), QStringList{"Pozdní"});
    EXPECT_EQ(window.caption(), kLive);
}

TEST(LiveFollowing, CutOffSnapshotCompletedAMomentLaterShowsOnlyTheWholeFile)
{
    LiveWindow window;
    // The cut-off snapshot is tried at once and again, well before the retries run out.
    window.form->setLiveTiming({std::chrono::milliseconds(10), std::chrono::milliseconds(100), 5});
    window.goLive(rosterOf({QStringLiteral("Alena")}));
    const QByteArray whole = rosterOf(numbered(QStringLiteral("Celý"), 0, 40));
    writeFile(window.file, whole.left(whole.size() / 2));
    QStringList seen;
    // Connected after the first load, so the one entry expected below belongs to the completed
    // file, and a load of the half file would add another.
    QObject::connect(window.rows(), &QAbstractItemModel::modelReset, window.form.get(),
                     [&] { seen.push_back(QString::number(window.rows()->rowCount())); });
    // The quiet period is 10 ms and the retries are 100 ms apart: the half file is tried first,
    // the whole one is there from about 60 ms on, and a retry finds it.
    QTimer::singleShot(60, window.form.get(), [&] { writeFile(window.file, whole); });

    EXPECT_EVENTUALLY_EQ(window.names(), numbered(QStringLiteral("Celý"), 0, 40));
    EXPECT_EQ(seen, QStringList{"40"}) << "the rows before the cut never reach the screen";
    EXPECT_TRUE(window.failures.isEmpty());
    EXPECT_EQ(window.caption(), kLive);
}

TEST(LiveFailures, LastGoodRowsStayTheCaptionIsMarkedAndOneBoxShows)
{
    LiveWindow window;
    const QStringList good = numbered(QStringLiteral("Dobrý"), 0, 5);
    window.goLive(rosterOf(good));
    // Kept from the good load, to show that a failed reload changes the labels as little as it
    // does the rows.
    const std::array<QString, 4> labels = window.labelTexts();

    writeFile(window.file, "<vardello><players><player><name>Rozbitý</name>");
    EXPECT_EVENTUALLY_EQ(window.caption(), cannotLoad("chybné XML na řádku 1"));
    EXPECT_EVENTUALLY_EQ(window.failures, QStringList{"Nepodařilo se načíst online hráče!"});
    EXPECT_EQ(window.names(), good);
    EXPECT_EQ(window.labelTexts(), labels);

    // Failing again before any good load shows no second box: the caption is marked already,
    // so the witness is the follower giving up on the second broken file.
    QSignalSpy failedReloads(window.live(), &LiveView::reloadFailed);
    // The spy is new and starts at nought, so a count of one below can only come from this second
    // broken file.
    writeFile(window.file, "<vardello><players>");
    EXPECT_EVENTUALLY_EQ(failedReloads.count(), 1);
    // The signal alone doesn't prove that no box follows it, so the loop runs on before the boxes
    // are counted.
    FormHarness::settle();
    EXPECT_EQ(window.failures.size(), 1);
    EXPECT_EQ(window.caption(), cannotLoad("chybné XML na řádku 1"));
    const QStringList next = numbered(QStringLiteral("Nový"), 0, 2);
    writeFile(window.file, rosterOf(next));
    EXPECT_EVENTUALLY_EQ(window.names(), next);
    EXPECT_EQ(window.caption(), kLive);
    EXPECT_EQ(window.failures.size(), 1);

    // After a good load, the next failure may show the box again.
    writeFile(window.file, "");
    EXPECT_EVENTUALLY_EQ(window.failures.size(), 2);
    EXPECT_EQ(window.caption(), cannotLoad("chybné XML na řádku 1"));
    EXPECT_EQ(window.names(), next);
}

TEST(LiveFailures, FirstLoadThatFailsShowsWhatTheButtonWould)
{
    LiveWindow window;
    // QFile::copy() doesn't overwrite, so nothing may stand at the target.
    QFile::remove(window.file);
    ASSERT_TRUE(QFile::copy(fixture("bad-class.xml"), window.file));
    window.edit()->setText(window.file);
    window.form->setLive(true);

    EXPECT_EVENTUALLY_EQ(window.failures.size(), 1);
    // The measure is a second window that loads the same fixture by the button. The first live
    // load has no good rows to keep, so its rows and labels must be the ones the button leaves.
    FormHarness byButton;
    BoxSeen seen;
    byButton.answerNextBox(seen, Qt::Key_Escape);
    byButton.load(fixture("bad-class.xml"));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(window.shownRows(), byButton.shownRows());
    EXPECT_EQ(window.labelTexts(), byButton.labelTexts());
    EXPECT_EQ(window.caption(), cannotLoad("hráč 3: class není číslo"));
}

TEST(LiveFailures, NoSecondBoxWhileOneIsOpen)
{
    LiveWindow window;
    window.goLive(rosterOf({QStringLiteral("Alena")}));
    bool goodWhileOpen = false;
    // The callback runs the event loop inside the presenter, so the window goes on following the
    // file with its box still open. It sees a good load and then a failure, and that failure must
    // not ask for a second box.
    window.whileBoxOpen = [&] {
        // While the box waits for the user, the file comes back, then breaks again.
        writeFile(window.file, rosterOf({QStringLiteral("Bohdan")}));
        // The outcome is carried out in goodWhileOpen, because a callback that never ran would
        // check nothing; the flag would then still be false.
        EXPECT_EVENTUALLY_EQ(window.names(), QStringList{"Bohdan"});
        goodWhileOpen = window.caption() == kLive;
        writeFile(window.file, "nic");
        EXPECT_EVENTUALLY_EQ(window.caption(), cannotLoad("chybné XML na řádku 1"));
    };
    writeFile(window.file, "nic");
    EXPECT_EVENTUALLY_EQ(window.failures.size(), 1);
    EXPECT_TRUE(goodWhileOpen);
    // The callback refers to locals of this test, so it is taken away once it has done its work.
    window.whileBoxOpen = {};
    EXPECT_EQ(window.failures.size(), 1);
    EXPECT_EQ(window.names(), QStringList{"Bohdan"});
}

// A server with nobody online writes `players` without a `player`: while live that is a roster.
struct EmptyServerCase {
    const char* name;
    QStringList before;
    // With a player count or with nothing at all; in both cases no player element follows.
    QByteArray emptyPlayers; // what stands inside `players`
    QString playerCount;     // Label4 after it: a count the load doesn't find keeps the old one
};

void PrintTo(const EmptyServerCase& param, std::ostream* out)
{
    *out << param.name;
}

class LiveEmptyServer : public testing::TestWithParam<EmptyServerCase> {};

TEST_P(LiveEmptyServer, ShowsAnEmptyListWithEverybodyLeftAndNoFailure)
{
    const EmptyServerCase& param = GetParam();
    LiveWindow window;
    window.goLive(rosterOf(param.before));
    ASSERT_EQ(window.names(), param.before);

    writeFile(window.file, "<vardello><servername>Prázdný svět</servername><owner>Správce</owner>"
                           "<maxplayers>500</maxplayers><players>" +
                               param.emptyPlayers + "</players></vardello>");
    // The new server name is the sign that the load has come; the list, the count and the tooltip
    // are read after it.
    EXPECT_EVENTUALLY_EQ(window.label(1)->text(), "Název Serveru: Prázdný svět");
    EXPECT_EQ(window.names(), QStringList{});
    EXPECT_EQ(window.label(4)->text(), param.playerCount);
    EXPECT_EQ(window.caption(), kLive);
    // For one player gone the text is "Připojili se: 0, odpojili se: 1", then "Odpojili se:" and
    // the indented name. With nobody joined, the heading for the joined is left out.
    QString left = QStringLiteral("Připojili se: 0, odpojili se: %1\nOdpojili se:").arg(param.before.size());
    for (const QString& name : param.before)
        left += QStringLiteral("\n    ") + name;
    EXPECT_EQ(window.tip(), left);
    FormHarness::settle();
    EXPECT_TRUE(window.failures.isEmpty());

    // The players coming back are compared with the empty server.
    writeFile(window.file, rosterOf({QStringLiteral("Alena")}));
    EXPECT_EVENTUALLY_EQ(window.names(), QStringList{"Alena"});
    EXPECT_EQ(window.boldNames(), QStringList{"Alena"});
}

INSTANTIATE_TEST_SUITE_P(
    Reloads, LiveEmptyServer,
    testing::Values(EmptyServerCase{"last_player_leaves", {QStringLiteral("Alena")},
                                    "<playerscount>0</playerscount>", QStringLiteral("0")},
                    EmptyServerCase{"everybody_leaves_without_a_player_count",
                                    {QStringLiteral("Alena"), QStringLiteral("Bohdan"), QStringLiteral("Cyril")}, "",
                                    QStringLiteral("3")}),
    testsupport::nameOfRow);

TEST(LiveEmptyServer, ARootWithoutPlayersIsNoEmptyServerButAFailure)
{
    LiveWindow window;
    window.goLive(rosterOf({QStringLiteral("Alena")}));
    // Another XML file written over the roster lists nobody, but it is no roster either.
    writeFile(window.file, "<vardello><servername>Jiný soubor</servername></vardello>");
    EXPECT_EVENTUALLY_EQ(window.caption(), cannotLoad("chybí prvek players"));
    EXPECT_EQ(window.names(), QStringList{"Alena"});
    EXPECT_EVENTUALLY_EQ(window.failures.size(), 1);
}

TEST(LiveEmptyServer, AButtonLoadOfAnEmptyServerWithLiveOffStillFails)
{
    LiveWindow window;
    writeFile(window.file, "<vardello><players><playerscount>0</playerscount></players></vardello>");
    // Without the live view the load is judged by the button's rule, under which a roster that
    // lists nobody is a failure, although a live reload takes the same kind of file as an empty
    // server.
    window.load(window.file);
    EXPECT_EQ(window.failures, QStringList{"Nepodařilo se načíst online hráče!"});
}

TEST(LiveFailures, AnOpenBoxClosesWhenALaterReloadLoads)
{
    FormHarness window;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("roster.xml"));
    window.form->setLiveTiming(kQuick);
    writeFile(file, rosterOf({QStringLiteral("Alena")}));
    window.edit()->setText(file);
    window.form->setLive(true);

    // The real box: once it shows, the server writes a good roster; the test closes the box only
    // if the window never does.
    bool boxSeen = false;
    bool closedByTest = false;
    // The box holds the window in a loop of its own, in which timers go on firing. Polling every
    // 10 ms therefore finds the box while the code that opened it still waits.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, window.form.get(), [&] {
        auto* box = window.form->findChild<QMessageBox*>(QStringLiteral("failureBox"));
        if (!box || !box->isVisible())
            return;
        if (!boxSeen) {
            boxSeen = true;
            writeFile(file, rosterOf({QStringLiteral("Bohdan")}));
            // The box is the timer's context object: if the window closes and destroys the box
            // first, the call is dropped and the pointer is never used.
            QTimer::singleShot(20000, box, [&closedByTest, box] {
                closedByTest = true;
                box->done(0);
            });
        }
    });
    watcher.start(10);
    writeFile(file, "nic");
    EXPECT_EVENTUALLY_EQ(boxSeen, true);
    EXPECT_EVENTUALLY_EQ(window.rows()->rowCount() == 1 && window.rows()->index(0, 0).data().toString() == "Bohdan",
                         true);
    // The new rows don't yet prove that the box is gone, so its going is waited for separately.
    EXPECT_EVENTUALLY_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(closedByTest) << "the box stayed open over a good load";
    EXPECT_EQ(withoutTime(window.form->windowTitle()), kLive);
}

TEST(LiveFailures, AfterAFailedReloadTheNextIsComparedWithTheLastGood)
{
    LiveWindow window;
    window.goLive(rosterOf({QStringLiteral("Alena"), QStringLiteral("Bohdan")}));
    QSignalSpy failedReloads(window.live(), &LiveView::reloadFailed);
    // A failure that still reads some rows: they never reach the screen nor the comparison.
    writeFile(window.file, rosterOf({QStringLiteral("Cyril"), QStringLiteral("Dana")})
                               .replace("<class>2</class>", "<class>x</class>"));
    // The rows stay the same through a failure, so the signal is what tells that the reload was
    // tried and given up.
    EXPECT_EVENTUALLY_EQ(failedReloads.count(), 1);
    EXPECT_EQ(window.names(), (QStringList{"Alena", "Bohdan"}));

    writeFile(window.file, rosterOf({QStringLiteral("Bohdan"), QStringLiteral("Cyril")}));
    EXPECT_EVENTUALLY_EQ(window.names(), (QStringList{"Bohdan", "Cyril"}));
    // Against Alena and Bohdan, Cyril has joined and Alena has left. Had the failed roster of
    // Cyril and Dana been the measure, Bohdan would be bold and Dana would have left.
    EXPECT_EQ(window.boldNames(), QStringList{"Cyril"});
    EXPECT_EQ(window.tip(), "Připojili se: 1, odpojili se: 1\nPřipojili se:\n    Cyril\nOdpojili se:\n    Alena");
}

// When the roster on screen was written, in the caption.
struct CaptionTimeCase {
    const char* name;
    QDateTime written; // local time
    QString shown;
};

void PrintTo(const CaptionTimeCase& param, std::ostream* out)
{
    *out << param.name;
}

class LiveCaptionTime : public testing::TestWithParam<CaptionTimeCase> {};

// ASSERT_TRUE returns from the function it stands in, which therefore must return void. Opening
// for reading and writing keeps the file's bytes, and setFileTime() needs the file open.
void setWritten(const QString& path, const QDateTime& written)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
}

TEST_P(LiveCaptionTime, ShowsTheFilesTimeAndKeepsItWhileReloadsFail)
{
    const CaptionTimeCase& param = GetParam();
    LiveWindow window;
    writeFile(window.file, rosterOf({QStringLiteral("Alena")}));
    // Set before the live view comes on, since the first load already puts the time in the
    // caption.
    setWritten(window.file, param.written);
    window.edit()->setText(window.file);
    window.form->setLive(true);
    EXPECT_EQ(window.form->windowTitle(), QStringLiteral("Vardello — živě — ") + param.shown);

    writeFile(window.file, "nic");
    EXPECT_EVENTUALLY_EQ(window.caption(), cannotLoad("chybné XML na řádku 1"));
    // The broken file was written just now, yet the caption keeps the time of the roster still on
    // screen; the cause comes after it.
    EXPECT_EQ(window.form->windowTitle(),
              QStringLiteral("Vardello — živě — ") + param.shown + QStringLiteral(" — soubor nelze načíst: chybné XML na řádku 1"));
}

// Today's date with a time whose parts all need a leading zero. The other case has a date of
// one-digit day and month, which are shown without one.
const QDateTime kToday(QDate::currentDate(), QTime(0, 0, 7));

INSTANTIATE_TEST_SUITE_P(
    Written, LiveCaptionTime,
    testing::Values(CaptionTimeCase{"today_shows_the_time", kToday, QStringLiteral("00:00:07")},
                    CaptionTimeCase{"another_day_shows_the_date", QDateTime(QDate(2026, 3, 4), QTime(18, 4, 12)),
                                    QStringLiteral("4. 3. 2026 18:04:12")}),
    testsupport::nameOfRow);

TEST(LiveFailures, ButtonLoadAfterwardsWithLiveOffShowsTheBoxAsBefore)
{
    LiveWindow window;
    window.goLive(rosterOf({QStringLiteral("Alena")}));
    window.form->setLive(false);
    window.load(fixture("no-such-file.xml"));
    EXPECT_EQ(window.failures.size(), 1);
    // A failed live reload keeps the last good rows; the button's load of a missing file leaves
    // the list empty.
    EXPECT_EQ(window.rows()->rowCount(), 0);
    EXPECT_EQ(window.caption(), "Vardello");
}

// The player at the top of the list and the selected player, before and after a reload.
struct PlaceCase {
    const char* name;
    QStringList before;
    QStringList after;
    // Must leave a full screen of rows below it, or the list can't scroll this row to its top.
    int top;          // row at the top before the reload
    int selected;     // selected row before the reload, -1 for none
    QString topAfter; // name at the top after it
    QString selectedAfter;
    int across = 0; // the list scrolled this far to the right before the reload, and after it
};

void PrintTo(const PlaceCase& param, std::ostream* out)
{
    *out << param.name;
}

class LivePlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(LivePlace, KeepsTheTopPlayerAndTheSelection)
{
    const PlaceCase& param = GetParam();
    LiveWindow window;
    window.goLive(rosterOf(param.before));
    ASSERT_EQ(window.names(), param.before);
    // The list has to be laid out before it can be scrolled to a row with a sure result.
    FormHarness::settle();
    if (param.selected >= 0)
        window.list()->selectionModel()->setCurrentIndex(window.rows()->index(param.selected, 0),
                                                         QItemSelectionModel::ClearAndSelect);
    window.list()->scrollTo(window.rows()->index(param.top, 0), QAbstractItemView::PositionAtTop);
    ASSERT_EQ(window.topRow(), param.top);
    if (param.across > 0) {
        // A name column wider than the list, so that there is something to the right.
        window.list()->header()->resizeSection(0, 1500);
        // The wider column must reach the scroll bar's range first; before that, a value beyond
        // the old range would be cut down to it.
        FormHarness::settle();
        window.list()->horizontalScrollBar()->setValue(param.across);
        ASSERT_EQ(window.list()->horizontalScrollBar()->value(), param.across);
    }

    writeFile(window.file, rosterOf(param.after));
    EXPECT_EVENTUALLY_EQ(window.names(), param.after);
    FormHarness::settle();
    // Compared by name, as the row may have changed: with 25 players put in front, Hráč 150 moves
    // from row 150 to row 175 and must still be at the top.
    EXPECT_EQ(window.rows()->index(window.topRow(), 0).data().toString(), param.topAfter);
    EXPECT_EQ(window.selectedName(), param.selectedAfter);
    EXPECT_EQ(window.list()->horizontalScrollBar()->value(), param.across);
}

const QStringList kHundreds = numbered(QStringLiteral("Hráč"), 0, 300);

// With twenty players taken out above it, Hráč 200 moves from row 200 to row 180 and stays
// selected. When the top player himself is gone, the row number is kept, and row 150 then holds
// Hráč 151. A selected player who is gone leaves no selection, not the neighbour's row.
INSTANTIATE_TEST_SUITE_P(
    Reloads, LivePlace,
    testing::Values(PlaceCase{"rows_inserted_before_the_top", kHundreds,
                              numbered(QStringLiteral("Nový"), 0, 25) + kHundreds, 150, 160, QStringLiteral("Hráč 150"),
                              QStringLiteral("Hráč 160")},
                    PlaceCase{"selected_player_moved_up", kHundreds, kHundreds.mid(0, 100) + kHundreds.mid(120), 50,
                              200, QStringLiteral("Hráč 050"), QStringLiteral("Hráč 200")},
                    PlaceCase{"top_player_gone_keeps_the_row_number", kHundreds,
                              kHundreds.mid(0, 150) + kHundreds.mid(151), 150, -1, QStringLiteral("Hráč 151"),
                              QString()},
                    PlaceCase{"selected_player_gone_selects_nobody", kHundreds,
                              kHundreds.mid(0, 40) + kHundreds.mid(41), 30, 40, QStringLiteral("Hráč 030"), QString()},
                    PlaceCase{"scrolled_across_with_a_selection_far_left", kHundreds,
                              numbered(QStringLiteral("Nový"), 0, 3) + kHundreds, 100, 120, QStringLiteral("Hráč 100"),
                              QStringLiteral("Hráč 120"), 700}),
    testsupport::nameOfRow);

TEST(LivePlace, DuplicateNameSelectionIsTheFirstRowOfThatName)
{
    LiveWindow window;
    window.goLive(rosterOf(kHundreds));
    window.list()->selectionModel()->setCurrentIndex(window.rows()->index(77, 0), QItemSelectionModel::ClearAndSelect);
    // The name now stands twice, at row 0 and at row 78. The selection is found again by name from
    // the top, so it moves to row 0.
    writeFile(window.file, rosterOf(QStringList{QStringLiteral("Hráč 077")} + kHundreds));
    EXPECT_EVENTUALLY_EQ(window.rows()->rowCount(), 301);
    EXPECT_EQ(window.list()->selectionModel()->selectedIndexes(), QModelIndexList{window.rows()->index(0, 0)});
}

TEST(LiveEditing, ReloadWaitsUntilTheEditEnds)
{
    LiveWindow window;
    const QStringList first = numbered(QStringLiteral("Hráč"), 0, 5);
    window.goLive(rosterOf(first));
    FormHarness::settle();
    // The rows must not change during the edit, so this signal is the only sign that the new file
    // was noticed.
    QSignalSpy deferred(window.live(), &LiveView::reloadDeferred);

    window.list()->setFocus();
    window.list()->setCurrentIndex(window.rows()->index(2, 0));
    QTest::keyClick(window.list(), Qt::Key_F2);
    // F2 puts the focus in the cell's editor. The box for the file name is a line edit too, so the
    // check below makes sure that the editor is not that one.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, window.edit());
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Prejmenovany"));

    const QStringList next = numbered(QStringLiteral("Jiný"), 0, 7);
    writeFile(window.file, rosterOf(next));
    EXPECT_EVENTUALLY_EQ(deferred.count(), 1);
    // The edit goes on undisturbed over the old rows.
    EXPECT_EQ(window.names(), first);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(editor->text(), "Prejmenovany");

    // Return ends the edit, and the reload that was put off then replaces the rows, the renamed
    // one among them.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EVENTUALLY_EQ(window.names(), next);
}

TEST(LiveChanges, FirstLoadMarksNobodyAndSetsNoTooltip)
{
    LiveWindow window;
    window.goLive(rosterOf({QStringLiteral("Alena"), QStringLiteral("Bohdan")}));
    EXPECT_EQ(window.boldNames(), QStringList{});
    EXPECT_EQ(window.tip(), QString());
}

TEST(LiveChanges, JoinedRowsAreBoldAndTheTooltipNamesBothSides)
{
    LiveWindow window;
    window.goLive(rosterOf({QStringLiteral("Alena"), QStringLiteral("Bohdan"), QStringLiteral("Cyril")}));
    writeFile(window.file, rosterOf({QStringLiteral("Bohdan"), QStringLiteral("Dana"), QStringLiteral("Cyril"),
                                     QStringLiteral("Emil")}));
    EXPECT_EVENTUALLY_EQ(window.rows()->rowCount(), 4);
    EXPECT_EQ(window.boldNames(), (QStringList{"Dana", "Emil"}));
    // Row 1 is Dana, who joined; her mark must cover all the columns, whereas boldNames() looks at
    // column 0 alone.
    for (int column = 0; column < PlayerListModel::ColumnCount; ++column)
        EXPECT_TRUE(window.bold(1, column)) << "the whole row, column " << column;
    EXPECT_EQ(window.tip(), "Připojili se: 2, odpojili se: 1\n"
                            "Připojili se:\n    Dana\n    Emil\n"
                            "Odpojili se:\n    Alena");

    // The same roster again keeps the marks; the next change replaces them.
    writeFile(window.file, rosterOf({QStringLiteral("Bohdan"), QStringLiteral("Dana"), QStringLiteral("Cyril"),
                                     QStringLiteral("Emil")},
                                    QStringLiteral("Přejmenovaný server")));
    // The players are the same as before, so the changed server name is what shows that this
    // reload has come.
    EXPECT_EVENTUALLY_EQ(window.label(1)->text(), "Název Serveru: Přejmenovaný server");
    EXPECT_EQ(window.boldNames(), (QStringList{"Dana", "Emil"}));
    EXPECT_EQ(window.tip().section(u'\n', 0, 0), "Připojili se: 2, odpojili se: 1");

    writeFile(window.file, rosterOf({QStringLiteral("Bohdan"), QStringLiteral("Cyril"), QStringLiteral("Emil")}));
    EXPECT_EVENTUALLY_EQ(window.rows()->rowCount(), 3);
    // Dana has left and nobody has joined. The comparison is with the roster just before, so Emil,
    // who was already in it, loses his mark.
    EXPECT_EQ(window.boldNames(), QStringList{});
    EXPECT_EQ(window.tip(), "Připojili se: 0, odpojili se: 1\nOdpojili se:\n    Dana");
}

TEST(LiveChanges, AFailedReloadAddsItsCauseBelowTheJoinedAndLeftLinesAndBelowTheRows)
{
    LiveWindow window;
    window.goLive(rosterOf({QStringLiteral("Alena"), QStringLiteral("Bohdan")}));
    writeFile(window.file, rosterOf({QStringLiteral("Bohdan"), QStringLiteral("Cyril")}));
    EXPECT_EVENTUALLY_EQ(window.boldNames(), QStringList{"Cyril"});
    const QString changes = window.tip();
    ASSERT_FALSE(changes.isEmpty());
    auto* list = window.control<PlayerListView>("ListView1");

    writeFile(window.file, "<vardello>\n<players>\n<player>");
    EXPECT_EVENTUALLY_EQ(window.caption(), QStringLiteral("Vardello — živě — soubor nelze načíst: chybné XML na řádku 3"));
    EXPECT_EQ(window.tip(), changes + QStringLiteral("\nsoubor nelze načíst: chybné XML na řádku 3"));
    EXPECT_EQ(list->note(), QStringLiteral("chybné XML na řádku 3"));
    EXPECT_EQ(window.names(), (QStringList{"Bohdan", "Cyril"})) << "the last good rows stay";

    // The same players as in the last good load: nothing has changed between the two, so the
    // earlier marks and tooltip text hold, without the cause.
    writeFile(window.file, rosterOf({QStringLiteral("Bohdan"), QStringLiteral("Cyril")}));
    EXPECT_EVENTUALLY_EQ(window.caption(), kLive);
    EXPECT_EQ(window.tip(), changes) << "the next load takes the cause away";
    EXPECT_EQ(list->note(), QString());
}

TEST(LiveChanges, NamesCountAsAMultisetAndTheSurplusIsTheLaterRows)
{
    LiveWindow window;
    window.goLive(rosterOf({QStringLiteral("Alena"), QStringLiteral("Bohdan")}));
    writeFile(window.file, rosterOf({QStringLiteral("Alena"), QStringLiteral("Bohdan"), QStringLiteral("Alena")}));
    EXPECT_EVENTUALLY_EQ(window.rows()->rowCount(), 3);
    // One Alena before and two now make a surplus of one. The first row of the name pairs with the
    // old player, and the later one, row 2, counts as joined.
    EXPECT_FALSE(window.bold(0));
    EXPECT_TRUE(window.bold(2));
    EXPECT_EQ(window.tip(), "Připojili se: 1, odpojili se: 0\nPřipojili se:\n    Alena");
}

TEST(LiveChanges, ReorderedRosterKeepsTheMarksOnTheirPlayers)
{
    LiveWindow window;
    window.goLive(rosterOf({QStringLiteral("Alena")}));
    writeFile(window.file, rosterOf({QStringLiteral("Alena"), QStringLiteral("Bohdan"), QStringLiteral("Cyril")}));
    EXPECT_EVENTUALLY_EQ(window.rows()->rowCount(), 3);
    writeFile(window.file, rosterOf({QStringLiteral("Cyril"), QStringLiteral("Alena"), QStringLiteral("Bohdan")}));
    EXPECT_EVENTUALLY_EQ(window.names(), (QStringList{"Cyril", "Alena", "Bohdan"}));
    // The same names in a new order are no change. The marks go with the names: Bohdan and Cyril
    // had rows 1 and 2, and now have rows 2 and 0.
    EXPECT_EQ(window.boldNames(), (QStringList{"Cyril", "Bohdan"}));
}

TEST(LiveChanges, TooltipListsTwentyNamesOfEachAndCountsTheRest)
{
    LiveWindow window;
    const QStringList before = numbered(QStringLiteral("Starý"), 0, 23);
    window.goLive(rosterOf(before));
    const QStringList after = numbered(QStringLiteral("Nový"), 0, 25);
    writeFile(window.file, rosterOf(after));
    EXPECT_EVENTUALLY_EQ(window.names(), after);

    // Each side lists its first twenty names in roster order and counts the rest: 25 joined leave
    // 5 over and 23 left leave 3. The summary line gives the full numbers.
    QStringList expected{QStringLiteral("Připojili se: 25, odpojili se: 23"), QStringLiteral("Připojili se:")};
    for (const QString& name : after.mid(0, 20))
        expected.push_back(QStringLiteral("    ") + name);
    expected.push_back(QStringLiteral("    … (+5)"));
    expected.push_back(QStringLiteral("Odpojili se:"));
    for (const QString& name : before.mid(0, 20))
        expected.push_back(QStringLiteral("    ") + name);
    expected.push_back(QStringLiteral("    … (+3)"));
    EXPECT_EQ(window.tip().split(u'\n'), expected);
}

TEST(LiveChanges, InPlaceEditsDoNotCountAsChanges)
{
    LiveWindow window;
    window.goLive(rosterOf({QStringLiteral("Alena"), QStringLiteral("Bohdan")}));
    // Changes the name in the list but not in the file. A comparison with the list would report
    // Alena as joined and Upravená as left; it has to be made with the names as they were loaded.
    ASSERT_TRUE(window.rows()->setData(window.rows()->index(0, 0), QStringLiteral("Upravená"), Qt::EditRole));
    writeFile(window.file, rosterOf({QStringLiteral("Alena"), QStringLiteral("Bohdan"), QStringLiteral("Cyril")}));
    EXPECT_EVENTUALLY_EQ(window.rows()->rowCount(), 3);
    EXPECT_EQ(window.boldNames(), QStringList{"Cyril"});
    EXPECT_EQ(window.tip(), "Připojili se: 1, odpojili se: 0\nPřipojili se:\n    Cyril");
}

TEST(LiveChanges, MarksAndTooltipGoWhenTheLiveViewDoes)
{
    LiveWindow window;
    window.goLive(rosterOf({QStringLiteral("Alena")}));
    writeFile(window.file, rosterOf({QStringLiteral("Alena"), QStringLiteral("Bohdan")}));
    EXPECT_EVENTUALLY_EQ(window.boldNames(), QStringList{"Bohdan"});
    ASSERT_FALSE(window.tip().isEmpty());

    QTest::keyClick(window.form.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(window.names(), (QStringList{"Alena", "Bohdan"}));
    EXPECT_EQ(window.boldNames(), QStringList{});
    EXPECT_EQ(window.tip(), QString());

    // Live again: a new session, whose first load marks nobody.
    QTest::keyClick(window.form.get(), Qt::Key_L, Qt::ControlModifier);
    // The file still holds the roster with Bohdan, whose mark would come back if the new session
    // compared with the one before it.
    EXPECT_EQ(window.names(), (QStringList{"Alena", "Bohdan"}));
    EXPECT_EQ(window.boldNames(), QStringList{});
    EXPECT_EQ(window.tip(), QString());
}

TEST(LiveChanges, AnOpenTooltipShowsTheNewChanges)
{
    LiveWindow window;
    window.goLive(rosterOf({QStringLiteral("Alena")}));
    writeFile(window.file, rosterOf({QStringLiteral("Alena"), QStringLiteral("Bohdan")}));
    EXPECT_EVENTUALLY_EQ(window.boldNames(), QStringList{"Bohdan"});
    // Opened by hand, since no mouse hovers over the label here. The text shown is a copy, which a
    // later setToolTip() alone would not change.
    QToolTip::showText(window.label(4)->mapToGlobal(window.label(4)->rect().center()), window.tip(), window.label(4));
    ASSERT_TRUE(QToolTip::isVisible());
    ASSERT_EQ(QToolTip::text(), window.tip());

    writeFile(window.file, rosterOf({QStringLiteral("Bohdan"), QStringLiteral("Cyril")}));
    EXPECT_EVENTUALLY_EQ(window.boldNames(), QStringList{"Cyril"});
    EXPECT_TRUE(QToolTip::isVisible());
    // The test doesn't open the tooltip again, so the window itself must have renewed the text of
    // the open one.
    EXPECT_EQ(QToolTip::text(), window.tip());
    QToolTip::hideText();
}

TEST(LiveSession, ButtonLoadOfAnotherFileFollowsThatFileFromItsFirstLoad)
{
    LiveWindow window;
    window.goLive(rosterOf({QStringLiteral("Alena")}));
    const QString other = window.folder.filePath(QStringLiteral("druhý.xml"));
    writeFile(other, rosterOf({QStringLiteral("Xaver"), QStringLiteral("Yveta")}));
    // The live view is still on, so this load also moves the following to the other file and
    // starts a new session.
    window.load(other);
    EXPECT_EQ(window.names(), (QStringList{"Xaver", "Yveta"}));
    EXPECT_EQ(window.boldNames(), QStringList{}) << "another file's first load marks nobody";
    EXPECT_EQ(window.tip(), QString());
    EXPECT_EQ(window.caption(), kLive);

    writeFile(other, rosterOf({QStringLiteral("Xaver"), QStringLiteral("Yveta"), QStringLiteral("Zora")}));
    EXPECT_EVENTUALLY_EQ(window.names(), (QStringList{"Xaver", "Yveta", "Zora"}));
    EXPECT_EQ(window.boldNames(), QStringList{"Zora"});
}

TEST(LiveSession, WatchFromTheStartLoadsTheStartUpFileOnceAndFollowsIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("roster.xml"));
    writeFile(file, rosterOf({QStringLiteral("Alena")}));
    // This and the other locals are used by callbacks that the form keeps, so they are declared
    // before the window and outlive it.
    int resets = 0;
    bool liveBeforeShown = true;
    QStringList failures;
    FormHarness window([&](TForm1& form) {
        form.setLiveTiming(kQuick);
        form.setFailurePresenter([&](const QString& message) { failures.push_back(message); });
        // The harness is still being built, so the list is looked up by its object name. The
        // connection is made before any load, which lets the count include the first.
        QObject::connect(form.findChild<QTreeView*>(QStringLiteral("ListView1"))->model(),
                         &QAbstractItemModel::modelReset, &form, [&] { ++resets; });
        form.loadWhenShown(file);
        form.liveWhenShown();
        // Even a turn of the event loop must not switch the live view on while the window is not
        // yet shown.
        QCoreApplication::processEvents();
        liveBeforeShown = form.isLive();
    });
    EXPECT_FALSE(liveBeforeShown);
    EXPECT_EVENTUALLY_EQ(withoutTime(window.form->windowTitle()), kLive);
    EXPECT_EVENTUALLY_EQ(window.rows()->rowCount(), 1);
    FormHarness::settle();
    EXPECT_EQ(resets, 1) << "one load, not a plain one and a live one";

    writeFile(file, rosterOf({QStringLiteral("Alena"), QStringLiteral("Bohdan")}));
    EXPECT_EVENTUALLY_EQ(window.rows()->rowCount(), 2);
    EXPECT_TRUE(failures.isEmpty());
}

TEST(LiveSession, AStartUpNameThatIsNotUtf8IsLoadedAndFollowedAsItsBytes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Latin-2 "Hráči", which no UTF-8 decoding gives back.
    const QByteArray name = QFile::encodeName(folder.path()) + "/hr\xe1\xe8i.xml";
    writeFileNamed(name, rosterOf({QStringLiteral("Alena")}));
    QStringList failures;
    FormHarness window([&](TForm1& form) {
        form.setLiveTiming(kQuick);
        form.setFailurePresenter([&](const QString& message) { failures.push_back(message); });
        form.loadWhenShown(name);
        form.liveWhenShown();
    });
    // The box shows the decoded name, from which the bytes can't be got back, so the window has to
    // keep the bytes it was given.
    EXPECT_EQ(window.edit()->text(), QFile::decodeName(name));
    EXPECT_EVENTUALLY_EQ(window.rows()->rowCount(), 1);

    // Written through the same bytes. The second row can appear only if the following also goes by
    // them and not by the text in the box.
    writeFileNamed(name, rosterOf({QStringLiteral("Alena"), QStringLiteral("Bohdan")}));
    EXPECT_EVENTUALLY_EQ(window.rows()->rowCount(), 2);
    EXPECT_TRUE(failures.isEmpty());
}

TEST(LiveSession, SetLiveFollowsTheNameInTheEditBox)
{
    LiveWindow window;
    writeFile(window.file, rosterOf({QStringLiteral("Alena")}));
    window.edit()->setText(window.file);
    // Switched on from code, without the key, the live view loads at once just the same.
    window.form->setLive(true);
    EXPECT_TRUE(window.form->isLive());
    EXPECT_EQ(window.names(), QStringList{"Alena"});
    window.form->setLive(true); // already on: nothing new happens
    EXPECT_EQ(window.caption(), kLive);
    window.form->setLive(false);
    EXPECT_EQ(window.caption(), "Vardello");
}

} // namespace
