/*
 * Drives the whole window and checks what the user sees of a sort: the order of the rows, the
 * arrow on the headings and the checked choice in the menu. The choices are made by triggering the
 * menu's actions by object name, and the three results are read back from the widgets. The first
 * tests load a fixture once; the live ones write a roster to a temporary folder, switch the window
 * to live, choose an order, rewrite the file and call reloadLive() themselves. A plain load
 * returns to the file's order, while a live reload keeps the order chosen.
 */
#include "FormHarness.h"
#include "QtPrinting.h"
#include "RowName.h"
#include "ServerWrites.h"

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>

#include <ostream>
#include <vector>

namespace {

// Has to match the order of the players in sorting.xml; the tests compare the list with it before
// and after sorting.
const QStringList kFileOrder{"Zdena", "Čeněk", "Alena", "Bára", "Emil", "Hana"};

QStringList shownNames(const FormHarness& window)
{
    QStringList names;
    for (int row = 0; row < window.rows()->rowCount(); ++row)
        names.push_back(window.rows()->index(row, 0).data().toString());
    return names;
}

// The arrow on the headings: its column (-1 for none) and its direction.
struct Arrow {
    // The defaults describe a heading without an arrow, so Arrow{} is what the tests expect in the
    // file's order.
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    bool operator==(const Arrow&) const = default;
};

void PrintTo(const Arrow& arrow, std::ostream* out)
{
    *out << "column " << arrow.column << (arrow.order == Qt::AscendingOrder ? " up" : " down");
}

Arrow arrowOf(const FormHarness& window)
{
    const QHeaderView* headings = window.list()->header();
    // A hidden arrow can leave an old column and direction in the header, so they are not read
    // then and each unsorted list compares equal to Arrow{}.
    if (!headings->isSortIndicatorShown())
        return {};
    return {headings->sortIndicatorSection(), headings->sortIndicatorOrder()};
}

// The choice checked in "Seřadit podle".
QString checkedChoice(const FormHarness& window)
{
    // Returns the first checked action it meets, or an empty text when none is checked.
    for (const QAction* choice : window.control<QMenu>("sortMenu")->actions())
        if (choice->isChecked())
            return choice->objectName();
    return {};
}

void choose(const FormHarness& window, const char* choice)
{
    // Carries out the choice without opening the menu. Choosing the same column twice is two
    // triggers, and the second is what reverses the order.
    window.control<QAction>(choice)->trigger();
}

// The user's choices in "Seřadit podle", one after another, over sorting.xml.
struct SortCase {
    const char* name;
    std::vector<const char*> choices;
    QStringList names;
    // The column counts from 0 in the order name, level, zone, map, honor.
    Arrow arrow;
    const char* checked;
};

void PrintTo(const SortCase& param, std::ostream* out)
{
    *out << param.name;
}

class SortMenu : public testing::TestWithParam<SortCase> {};

TEST_P(SortMenu, OrdersTheListAndShowsTheArrow)
{
    FormHarness window;
    window.load(fixture("sorting.xml"));
    // The starting state is asserted first, so a changed fixture fails here and isn't taken for a
    // sorting error.
    ASSERT_EQ(shownNames(window), kFileOrder);
    ASSERT_EQ(checkedChoice(window), "fileOrderAction");
    ASSERT_EQ(arrowOf(window), Arrow{});
    for (const char* choice : GetParam().choices)
        choose(window, choice);
    EXPECT_EQ(shownNames(window), GetParam().names);
    EXPECT_EQ(arrowOf(window), GetParam().arrow);
    EXPECT_EQ(checkedChoice(window), GetParam().checked);
}

constexpr auto Up = Qt::AscendingOrder;
constexpr auto Down = Qt::DescendingOrder;

// By level, Zdena and Emil share 10 and keep the file's order both ways. Hana and Alena have no
// number: they stay behind the others when the sort is reversed, but change places with each
// other, because texts among themselves do follow the direction. The sort by map leaves the names
// in the file's order, so there the arrow and the checked choice are what show that a sort is in
// force.
INSTANTIATE_TEST_SUITE_P(
    Choices, SortMenu,
    testing::Values(
        // Č comes after C and before D, as the Czech alphabet has it.
        SortCase{"by_name", {"sortByName"}, {"Alena", "Bára", "Čeněk", "Emil", "Hana", "Zdena"}, {0, Up}, "sortByName"},
        SortCase{"by_name_again_reversed",
                 {"sortByName", "sortByName"},
                 {"Zdena", "Hana", "Emil", "Čeněk", "Bára", "Alena"},
                 {0, Down},
                 "sortByName"},
        // 9 before 10 before 100; the two 10s as in the file; "" and "?" after every number.
        SortCase{"by_level_as_numbers_with_the_rest_last",
                 {"sortByLevel"},
                 {"Čeněk", "Zdena", "Emil", "Bára", "Hana", "Alena"},
                 {1, Up},
                 "sortByLevel"},
        SortCase{"by_level_reversed_the_rest_still_last",
                 {"sortByLevel", "sortByLevel"},
                 {"Bára", "Zdena", "Emil", "Čeněk", "Alena", "Hana"},
                 {1, Down},
                 "sortByLevel"},
        SortCase{"by_zone_as_text",
                 {"sortByZone"},
                 {"Emil", "Hana", "Čeněk", "Zdena", "Alena", "Bára"},
                 {2, Up},
                 "sortByZone"},
        SortCase{"by_honor_the_empty_one_last",
                 {"sortByHonor"},
                 {"Bára", "Hana", "Alena", "Zdena", "Emil", "Čeněk"},
                 {4, Up},
                 "sortByHonor"},
        SortCase{"another_column_after_a_reversal_starts_up",
                 {"sortByName", "sortByName", "sortByMap"},
                 kFileOrder,
                 {3, Up},
                 "sortByMap"},
        SortCase{"back_to_the_files_order", {"sortByLevel", "fileOrderAction"}, kFileOrder, {}, "fileOrderAction"}),
    testsupport::nameOfRow);

TEST(SortMenu, IsOfferedInTheListsMenu)
{
    FormHarness window;
    auto* menu = window.control<QMenu>("listMenu");
    auto* sortMenu = window.control<QMenu>("sortMenu");
    // A submenu stands in its parent as its menuAction(), so that is what has to be looked for.
    EXPECT_TRUE(menu->actions().contains(sortMenu->menuAction()));
    EXPECT_EQ(sortMenu->title(), "Seřadit podle");
    QStringList texts;
    // Separators are actions too and are left out, so the list below holds just the choices, in
    // the order shown.
    for (const QAction* choice : sortMenu->actions())
        if (!choice->isSeparator())
            texts.push_back(choice->text());
    EXPECT_EQ(texts, (QStringList{"Jméno", "Level", "Zona", "Mapa", "Honor", "Pořadí v souboru"}));
}

TEST(SortMenu, APlainLoadShowsTheFilesOrderAgain)
{
    FormHarness window;
    window.load(fixture("sorting.xml"));
    choose(window, "sortByName");
    // The window is not live here, so the key makes a plain load, which drops the choice along
    // with the arrow.
    QTest::keyClick(window.list(), Qt::Key_F5);
    EXPECT_EQ(shownNames(window), kFileOrder);
    EXPECT_EQ(arrowOf(window), Arrow{});
    EXPECT_EQ(checkedChoice(window), "fileOrderAction");
}

TEST(SortMenu, AHeadingClickStillSortsNothing)
{
    FormHarness window;
    window.load(fixture("sorting.xml"));
    choose(window, "sortByLevel");
    const QStringList sorted = shownNames(window);
    QHeaderView* header = window.list()->header();
    // The list is sorted by level, column 1. A click on 0 or 4 would show up as another order, and
    // one on 1 as a reversal; the second click on 1 is there in case the first had no effect.
    for (int column : {0, 1, 1, 4}) {
        // The section's position is relative to the header's viewport, the same widget the click
        // is sent to, so the point stays right if the headings are scrolled.
        const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
        EXPECT_EQ(shownNames(window), sorted) << "after a click on heading " << column;
        EXPECT_EQ(arrowOf(window), (Arrow{1, Up})) << "after a click on heading " << column;
    }
}

TEST(SortMenu, TheSelectedPlayerStaysSelectedWhereTheOrderPutsHim)
{
    FormHarness window;
    window.load(fixture("sorting.xml"));
    // Emil is at row 4 in the file. His place on screen is taken before the sort, which moves him
    // to row 3, after Alena, Bára and Čeněk.
    const QPoint emil = window.list()->visualRect(window.rows()->index(4, 0)).center();
    QTest::mouseClick(window.list()->viewport(), Qt::LeftButton, {}, emil);
    choose(window, "sortByName");
    const QModelIndexList selected = window.list()->selectionModel()->selectedIndexes();
    // Exactly one index must be selected; with none, front() below would have nothing to return.
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().data().toString(), "Emil");
    EXPECT_EQ(selected.front().row(), 3);
}

// A roster of `names`, each player's level his position in the list.
QByteArray rosterOf(const QStringList& names)
{
    // The names go into the XML as they stand, so they must not contain characters such as < or &.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vardello><servername>Živě</servername>"
                     "<owner>Iva</owner><maxplayers>100</maxplayers><players><playerscount>" +
                     QByteArray::number(names.size()) + "</playerscount>\n";
    // The level is i + 1, so the first player has level 1. It shows which of two players with the
    // same name a row belongs to.
    for (qsizetype i = 0; i < names.size(); ++i)
        xml += "<player><name>" + names[i].toUtf8() + "</name><level>" + QByteArray::number(i + 1) +
               "</level><race>1</race><class>1</class><zone>Les</zone><map>0</map><honor>5</honor></player>\n";
    return xml + "</players></vardello>\n";
}

QStringList players(int count)
{
    QStringList names;
    // Numbers are padded to two digits, so 5 becomes "Hráč 05" and the order by text equals the
    // order by number. That holds for up to 100 players, numbered 00 to 99.
    for (int i = 0; i < count; ++i)
        names.push_back(QStringLiteral("Hráč %1").arg(i, 2, 10, QLatin1Char('0')));
    return names;
}

// The rows as "name level": tied names told apart by their level, which is their place in the file.
QStringList shownNamesAndLevels(const FormHarness& window)
{
    QStringList rows;
    for (int row = 0; row < window.rows()->rowCount(); ++row)
        rows.push_back(window.rows()->index(row, 0).data().toString() + u' ' +
                       window.rows()->index(row, 1).data().toString());
    return rows;
}

// A live reload under a sort: the rows of the new file in the order chosen, rows with equal
// names as the new file has them, whatever order the roster before had.
struct LiveSortCase {
    const char* name;
    QStringList before;
    QStringList after;
    // Made on the roster before the reload, which is what gives the window an order to carry over.
    std::vector<const char*> choices;
    QStringList rows;
};

void PrintTo(const LiveSortCase& param, std::ostream* out)
{
    *out << param.name;
}

class LiveSort : public testing::TestWithParam<LiveSortCase> {};

TEST_P(LiveSort, OrdersTheNewRowsOnceWithTiesAsInTheFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("roster.xml"));
    // The file has to exist before the window goes live, since the rows are expected as soon as
    // setLive(true) returns.
    testsupport::writeFile(file, rosterOf(GetParam().before));

    FormHarness window;
    window.edit()->setText(file);
    window.form->setLive(true);
    ASSERT_EQ(window.rows()->rowCount(), GetParam().before.size());
    for (const char* choice : GetParam().choices)
        choose(window, choice);

    testsupport::writeFile(file, rosterOf(GetParam().after));
    // The reload is asked for directly, so the test doesn't wait for the window to notice the new
    // file.
    ASSERT_TRUE(window.form->reloadLive());
    EXPECT_EQ(shownNamesAndLevels(window), GetParam().rows);
    window.form->setLive(false);
}

// In "tied names down" the new file has Eva, Adam, Eva, Bára at levels 1 to 4. Sorted down, the
// Evas come first as 1 and 3, not 3 and 1, then Bára 4 and Adam 2. An order carried over from the
// old roster's rows, or an ascending list turned round, would show in the levels.
INSTANTIATE_TEST_SUITE_P(
    Reloads, LiveSort,
    testing::Values(
        // The rows before, at the new Evas' places, have Zdena first and Adam last.
        LiveSortCase{"tied names up keep the new files order",
                     {"Zdena", "Eva", "Adam", "Bára"},
                     {"Eva", "Adam", "Eva", "Bára"},
                     {"sortByName"},
                     {"Adam 2", "Bára 4", "Eva 1", "Eva 3"}},
        LiveSortCase{"tied names down keep the new files order",
                     {"Adam", "Eva", "Zdena", "Bára"},
                     {"Eva", "Adam", "Eva", "Bára"},
                     {"sortByName", "sortByName"},
                     {"Eva 1", "Eva 3", "Bára 4", "Adam 2"}},
        LiveSortCase{"a newcomer takes his place among names that stay",
                     {"Eva", "Adam", "Eva"},
                     {"Eva", "Cyril", "Eva", "Adam"},
                     {"sortByName"},
                     {"Adam 4", "Cyril 2", "Eva 1", "Eva 3"}},
        LiveSortCase{"a name that left and one that came back",
                     {"Dana", "Čeněk", "Hana"},
                     {"Hana", "Alena", "Čeněk"},
                     {"sortByName"},
                     {"Alena 2", "Čeněk 3", "Hana 1"}},
        LiveSortCase{"every name another",
                     {"Adam", "Bára", "Cyril"},
                     {"Zdena", "Emil", "Dana"},
                     {"sortByName", "sortByName"},
                     {"Zdena 1", "Emil 2", "Dana 3"}},
        // Levels are the places in the file, so the new levels order the rows as the file does.
        LiveSortCase{"by level the new rows in the new files order",
                     {"Adam", "Bára", "Cyril"},
                     {"Cyril", "Adam", "Bára"},
                     {"sortByLevel"},
                     {"Cyril 1", "Adam 2", "Bára 3"}}),
    testsupport::nameOfRow);

TEST(SortMenu, WhileLiveTheOrderTheMarksTheSelectionAndTheTopRowStayAcrossReloads)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("roster.xml"));
    QStringList names = players(60);
    testsupport::writeFile(file, rosterOf(names));

    FormHarness window;
    window.edit()->setText(file);
    window.form->setLive(true);
    ASSERT_EQ(window.rows()->rowCount(), 60);
    choose(window, "sortByName");
    choose(window, "sortByName"); // Hráč 59 first
    ASSERT_EQ(window.rows()->index(0, 0).data().toString(), "Hráč 59");

    // Hráč 40 selected, Hráč 50 at the top of the list.
    window.list()->setFocus();
    // Sorted down, row r shows the player numbered 59 - r, so row 19 is Hráč 40 and row 9 is Hráč
    // 50.
    window.list()->selectionModel()->setCurrentIndex(window.rows()->index(19, 0), QItemSelectionModel::ClearAndSelect);
    window.list()->scrollTo(window.rows()->index(9, 0), QAbstractItemView::PositionAtTop);
    FormHarness::settle();
    // Guards the setup: if the scroll had not put Hráč 50 on top, the same check after the reload
    // would prove nothing.
    ASSERT_EQ(window.list()->indexAt(QPoint(0, 0)).data().toString(), "Hráč 50");

    // One joins between the others (in the file's order, first), one leaves.
    names.removeOne(QStringLiteral("Hráč 05"));
    // The count stays 60. In the order down, "Hráč 45a" comes between 46 and 45, so Hráč 50 stays
    // at row 9 while Hráč 40 moves from row 19 to 20. The selection therefore has to follow the
    // player and not the row number.
    names.prepend(QStringLiteral("Hráč 45a"));
    testsupport::writeFile(file, rosterOf(names));
    ASSERT_TRUE(window.form->reloadLive());
    FormHarness::settle();

    QStringList expected = names;
    // Compares character codes, not by Czech collation. Both agree here because the names share
    // their beginning and differ in digits and one trailing letter.
    std::sort(expected.begin(), expected.end(), std::greater<>());
    EXPECT_EQ(shownNames(window), expected);
    EXPECT_EQ(arrowOf(window), (Arrow{0, Down}));
    EXPECT_EQ(checkedChoice(window), "sortByName");
    const QModelIndexList selected = window.list()->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().data().toString(), "Hráč 40");
    EXPECT_EQ(window.list()->indexAt(QPoint(0, 0)).data().toString(), "Hráč 50");
    // The one who joined is bold, where the order put him; nobody else is.
    for (int row = 0; row < window.rows()->rowCount(); ++row) {
        const QModelIndex name = window.rows()->index(row, 0);
        // qvariant_cast gives a default QFont where a cell has none, so rows without a mark go
        // through the same check.
        EXPECT_EQ(qvariant_cast<QFont>(name.data(Qt::FontRole)).bold(), name.data().toString() == "Hráč 45a")
            << name.data().toString().toStdString();
    }
    window.form->setLive(false);
}

} // namespace
