#include "FormHarness.h"
#include "RowName.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>


#include <optional>
#include <ostream>
#include <vector>

namespace {

using Labels = std::array<QString, 4>;

// The texts a load puts into the labels and rows, as vardello-dump reports them
// for the same file: a second, headless reading of the file to hold the window to.
struct DumpedLoad {
    Labels labels;
    std::vector<ShownRow> rows;
    bool failed = false;
};

DumpedLoad dump(const QString& file)
{
    QProcess process;
    process.start(QStringLiteral(VARDELLO_DUMP), {QStringLiteral("--json"), file});
    EXPECT_TRUE(process.waitForFinished(30000));
    const std::string output = process.readAllStandardOutput().toStdString();
    const auto json = nlohmann::json::parse(output);
    DumpedLoad result;
    for (std::size_t i = 0; i < 4; ++i)
        if (!json["labels"][i].is_null())
            result.labels[i] = QString::fromStdString(json["labels"][i].get<std::string>());
    for (const auto& row : json["rows"]) {
        ShownRow shown;
        const char* keys[] = {"name", "level", "zone", "map", "honor"};
        for (std::size_t i = 0; i < 5; ++i)
            shown.texts[i] = QString::fromStdString(row[keys[i]].get<std::string>());
        shown.classPicture = row["classPicture"].get<qint64>();
        shown.racePicture = row["racePicture"].get<qint64>();
        result.rows.push_back(shown);
    }
    result.failed = !json["failure"].is_null();
    return result;
}

TEST(WindowAtStart, ShowsEmptyLabelsTheHeadingsNoRowsAndTheDefaultName)
{
    FormHarness window;
    EXPECT_EQ(window.labelTexts(), Labels{});
    EXPECT_EQ(window.rows()->rowCount(), 0);
    EXPECT_EQ(window.edit()->text(), "vardello.xml");
    EXPECT_EQ(QApplication::focusWidget(), window.button());
    EXPECT_EQ(window.button()->text(), "Načíst");

    const std::array<std::pair<const char*, int>, 5> columns{
        {{"Jméno", 100}, {"Level", 50}, {"Zona", 50}, {"Mapa", 50}, {"Honor", 50}}};
    ASSERT_EQ(window.rows()->columnCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(window.rows()->headerData(i, Qt::Horizontal).toString(), QString::fromUtf8(columns[i].first));
        EXPECT_EQ(window.list()->header()->sectionSize(i), columns[i].second) << i;
    }
    EXPECT_FALSE(window.list()->header()->isHidden());
    EXPECT_FALSE(window.list()->isSortingEnabled());
}

TEST(WindowAtStart, HasItsStoredCaptionPlaceSizeAndFonts)
{
    FormHarness window;
    EXPECT_EQ(window.form->objectName(), "Form1");
    EXPECT_EQ(window.form->windowTitle(), "Vardello");
    EXPECT_EQ(window.form->size(), QSize(507, 388));
    EXPECT_EQ(window.form->pos(), QPoint(397, 169));
    EXPECT_TRUE(window.form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window.form->windowFlags() & Qt::WindowMaximizeButtonHint);

    struct Expected {
        QWidget* widget;
        QRect geometry;
        int pixelSize;
        bool bold;
    };
    const Expected controls[] = {
        {window.label(1), {16, 8, -1, -1}, 13, true},     {window.label(2), {16, 24, -1, -1}, 11, false},
        {window.label(3), {16, 40, -1, -1}, 11, false},   {window.label(4), {320, 16, -1, -1}, 23, true},
        {window.button(), {416, 80, 75, 25}, 11, false},  {window.list(), {8, 56, 393, 325}, 11, false},
        {window.edit(), {408, 48, 89, 21}, 11, false},
    };
    for (const Expected& control : controls) {
        SCOPED_TRACE(control.widget->objectName().toStdString());
        EXPECT_EQ(control.widget->pos(), control.geometry.topLeft());
        if (control.geometry.width() > 0) {
            EXPECT_EQ(control.widget->size(), control.geometry.size());
        }
        EXPECT_EQ(control.widget->font().pixelSize(), control.pixelSize);
        EXPECT_EQ(control.widget->font().bold(), control.bold);
    }
}

// Each fixture's load, compared with the headless reading of the same file.
struct LoadCase {
    const char* name;
    const char* path;
    int rows;
    bool fails;
};

void PrintTo(const LoadCase& param, std::ostream* out)
{
    *out << param.name;
}

class LoadByClick : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadByClick, ShowsWhatTheHeadlessLoadReports)
{
    const LoadCase& param = GetParam();
    const QString file = QString::fromUtf8(param.path);
    const DumpedLoad expected = dump(file);
    ASSERT_EQ(expected.failed, param.fails);
    ASSERT_EQ(static_cast<int>(expected.rows.size()), param.rows);

    FormHarness window;
    BoxSeen seen;
    window.answerNextBox(seen, Qt::Key_Escape);
    window.load(file);

    EXPECT_EQ(seen.shown, param.fails);
    EXPECT_EQ(window.labelTexts(), expected.labels);
    EXPECT_EQ(window.shownRows(), expected.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, LoadByClick,
    testing::Values(LoadCase{"sample_of_twelve_players", VARDELLO_SAMPLE, 12, false},
                    LoadCase{"class_not_a_number_keeps_its_row_and_fails", WINDOW_TEST_DATA "/bad-class.xml", 3, true},
                    LoadCase{"missing_owner_stops_the_header_only", WINDOW_TEST_DATA "/no-owner.xml", 2, false},
                    LoadCase{"picture_numbers_in_and_out_of_range", WINDOW_TEST_DATA "/pictures.xml", 8, false},
                    LoadCase{"missing_file_fails_with_no_rows", WINDOW_TEST_DATA "/no-such-file.xml", 0, true}),
    testsupport::nameOfRow);

TEST(LoadByClick, SampleRowsCarryTheirTextsAndPictureNumbers)
{
    FormHarness window;
    window.load(sampleRoster());
    EXPECT_EQ(window.labelTexts(), (Labels{"Název Serveru: Stříbrný Průsmyk", "Vlastník Serveru: Vojtěch Řezníček",
                                           "Maximální počet hráčů: 64", "12"}));
    const std::vector<ShownRow> rows = window.shownRows();
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows.front(), (ShownRow{{"Šárka", "60", "Údolí", "0", "15200"}, 0, 0}));
    // The last sample player has no honor: its last column stays empty.
    EXPECT_EQ(rows.back(), (ShownRow{{"Ctibor", "7", "Vesnice", "0", ""}, 2, 3}));
}

TEST(LoadByClick, FileNameWithDiacriticsReachesTheDocument)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("hráči – Žďár.xml"));
    ASSERT_TRUE(QFile::copy(sampleRoster(), file));

    FormHarness window;
    BoxSeen seen;
    window.answerNextBox(seen, Qt::Key_Escape);
    window.load(file);
    EXPECT_FALSE(seen.shown);
    EXPECT_EQ(window.rows()->rowCount(), 12);
}

TEST(LoadByClick, DefaultNameIsReadFromTheWorkingFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile::copy(fixture("no-owner.xml"), folder.filePath(QStringLiteral("vardello.xml"))));
    WorkingFolder inFolder(folder.path());

    FormHarness window;
    QTest::mouseClick(window.button(), Qt::LeftButton);
    EXPECT_EQ(window.rows()->rowCount(), 2);
}

TEST(LoadByClick, SecondLoadReplacesRowsAndKeepsLabelsItDoesNotReach)
{
    FormHarness window;
    window.load(sampleRoster());
    const Labels first = window.labelTexts();
    window.load(fixture("no-owner.xml"));

    EXPECT_EQ(window.labelTexts(), (Labels{"Název Serveru: Druhý Svět", first[1], first[2], first[3]}));
    EXPECT_EQ(window.shownRows(), dump(fixture("no-owner.xml")).rows);
}

TEST(LoadByClick, SameFileAgainClearsAndLoadsAnew)
{
    FormHarness window;
    window.load(sampleRoster());
    const std::vector<ShownRow> first = window.shownRows();
    QTest::mouseClick(window.button(), Qt::LeftButton);
    EXPECT_EQ(window.shownRows(), first);
}

// Which keys start a load, depending on where the focus is.
struct KeyCase {
    const char* name;
    const char* focus;
    Qt::Key key;
    bool loads;
};

void PrintTo(const KeyCase& param, std::ostream* out)
{
    *out << param.name;
}

class LoadByKey : public testing::TestWithParam<KeyCase> {};

TEST_P(LoadByKey, OnlyTheFocusedButtonTakesEnterOrSpace)
{
    FormHarness window;
    window.edit()->setText(sampleRoster());
    QWidget* target = window.control<QWidget>(GetParam().focus);
    target->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), target);

    QTest::keyClick(target, GetParam().key);
    EXPECT_EQ(window.rows()->rowCount(), GetParam().loads ? 12 : 0);
    EXPECT_EQ(window.label(1)->text().isEmpty(), !GetParam().loads);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LoadByKey,
    testing::Values(KeyCase{"space_on_the_button", "Button1", Qt::Key_Space, true},
                    KeyCase{"return_on_the_button", "Button1", Qt::Key_Return, true},
                    KeyCase{"keypad_enter_on_the_button", "Button1", Qt::Key_Enter, true},
                    KeyCase{"return_in_the_edit_box", "Edit1", Qt::Key_Return, false},
                    KeyCase{"keypad_enter_in_the_edit_box", "Edit1", Qt::Key_Enter, false},
                    KeyCase{"return_in_the_list", "ListView1", Qt::Key_Return, false},
                    KeyCase{"space_in_the_list", "ListView1", Qt::Key_Space, false}),
    testsupport::nameOfRow);

// A file's load shows the busy cursor while the rows go in, and gives the cursor back before
// the failure box and after the load, however it ends.
struct BusyCase {
    const char* name;
    const char* file;
    bool rowsShown; // the list is filled at all
    bool failure;
    friend void PrintTo(const BusyCase& c, std::ostream* out) { *out << c.name; }
};

class BusyWhileLoading : public testing::TestWithParam<BusyCase> {};

std::optional<Qt::CursorShape> overrideShape()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? std::optional(cursor->shape()) : std::nullopt;
}

TEST_P(BusyWhileLoading, TheCursorIsBusyWhileRowsGoInAndTheUsersAtTheBox)
{
    const BusyCase& c = GetParam();
    FormHarness window;
    std::vector<std::optional<Qt::CursorShape>> whileShowing;
    // Rows going in are the load's witness: the cursor as it is while they arrive.
    QObject::connect(window.rows(), &QAbstractItemModel::modelReset, window.form.get(),
                     [&] { whileShowing.push_back(overrideShape()); });
    std::vector<std::optional<Qt::CursorShape>> atTheBox;
    window.form->setFailurePresenter([&](const QString&) { atTheBox.push_back(overrideShape()); });
    window.load(fixture(c.file));

    if (c.rowsShown) {
        ASSERT_FALSE(whileShowing.empty());
        EXPECT_EQ(whileShowing.back(), Qt::BusyCursor);
    }
    EXPECT_EQ(atTheBox, c.failure ? std::vector<std::optional<Qt::CursorShape>>{std::nullopt}
                                  : std::vector<std::optional<Qt::CursorShape>>{});
    EXPECT_EQ(overrideShape(), std::nullopt) << "the cursor is the user's after the load";
}

INSTANTIATE_TEST_SUITE_P(
    Loads, BusyWhileLoading,
    testing::Values(BusyCase{"a good roster", "pictures.xml", true, false},
                    BusyCase{"rows then a failure", "bad-class.xml", true, true},
                    BusyCase{"a missing file", "no-such-file.xml", false, true}),
    testsupport::nameOfRow);

// A failing load: the box, what stands behind it, and the keys that close it.
struct FailureCase {
    const char* name;
    const char* file; // "" leaves the file-name box empty
    Qt::Key key;
    int rowsBefore;
};

void PrintTo(const FailureCase& param, std::ostream* out)
{
    *out << param.name;
}

class FailureMessage : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureMessage, IsAModalBoxOverTheRowsAddedSoFar)
{
    const FailureCase& param = GetParam();
    FormHarness window;
    QCoreApplication::setApplicationName(QStringLiteral("Vardello"));
    BoxSeen seen;
    int rowsAfterBlockedClick = -1;
    window.answerNextBox(seen, param.key, [&] {
        // A real click on the button reaches the window through the window system, where the box blocks it.
        QWidget* button = window.button();
        QTest::mouseClick(button->window()->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(button->window(), button->rect().center()));
        rowsAfterBlockedClick = window.rows()->rowCount();
    });
    window.load(*param.file ? fixture(param.file) : QString());

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Vardello");
    EXPECT_EQ(seen.text, "Nepodařilo se načíst online hráče!");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.rowsBehind, param.rowsBefore);
    EXPECT_EQ(rowsAfterBlockedClick, param.rowsBefore);
    EXPECT_TRUE(seen.closedByKey);
    EXPECT_EQ(window.rows()->rowCount(), param.rowsBefore);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureMessage,
    testing::Values(FailureCase{"bad_class_closed_by_escape", "bad-class.xml", Qt::Key_Escape, 3},
                    FailureCase{"bad_class_closed_by_return", "bad-class.xml", Qt::Key_Return, 3},
                    FailureCase{"missing_file_closed_by_keypad_enter", "no-such-file.xml", Qt::Key_Enter, 0},
                    FailureCase{"empty_file_name_closed_by_space", "", Qt::Key_Space, 0}),
    testsupport::nameOfRow);

TEST(FailureMessage, WindowStaysUsableForAnotherLoad)
{
    FormHarness window;
    BoxSeen seen;
    window.answerNextBox(seen, Qt::Key_Escape);
    window.load(fixture("bad-class.xml"));
    ASSERT_TRUE(seen.shown);
    window.load(sampleRoster());
    EXPECT_EQ(window.rows()->rowCount(), 12);
}

// Anchors: the list stretches with the right and bottom edges, the button and
// the edit box follow the right edge, the labels stay put.
struct ResizeCase {
    const char* name;
    QSize client;
    bool horizontalBar;
    bool verticalBar;
};

void PrintTo(const ResizeCase& param, std::ostream* out)
{
    *out << param.name;
}

class Resizing : public testing::TestWithParam<ResizeCase> {};

TEST_P(Resizing, MovesTheButtonAndTheEditBoxAndStretchesOnlyTheList)
{
    FormHarness window;
    window.load(sampleRoster());
    std::array<QRect, 4> labelsBefore;
    for (int i = 0; i < 4; ++i)
        labelsBefore[static_cast<std::size_t>(i)] = window.label(i + 1)->geometry();

    window.form->resize(GetParam().client);
    FormHarness::settle();

    auto* scroller = window.control<QScrollArea>("scrollBox");
    EXPECT_EQ(scroller->horizontalScrollBar()->isVisible(), GetParam().horizontalBar);
    EXPECT_EQ(scroller->verticalScrollBar()->isVisible(), GetParam().verticalBar);
    // Distances count from the visible client area, which a scroll bar makes smaller.
    const QSize visible = scroller->viewport()->size();
    const QRect button = window.button()->geometry();
    const QRect list = window.list()->geometry();
    const QRect edit = window.edit()->geometry();
    EXPECT_EQ(button, QRect(visible.width() - 16 - 75, 80, 75, 25));
    EXPECT_EQ(list, QRect(8, 56, std::max(0, visible.width() - 106 - 8), std::max(0, visible.height() - 7 - 56)));
    EXPECT_EQ(edit, QRect(visible.width() - 10 - 89, 48, 89, 21));
    EXPECT_FALSE(edit.intersects(list)) << "edit box over the list";
    EXPECT_FALSE(edit.intersects(button)) << "edit box over the button";
    EXPECT_FALSE(button.intersects(list)) << "button over the list";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(window.label(i + 1)->geometry(), labelsBefore[static_cast<std::size_t>(i)]) << i + 1;
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(window.list()->header()->sectionSize(column), column == 0 ? 100 : 50);
}

// The sample's widest label, the player count at 320, ends short of 360: narrower than that
// the window scrolls across. The button's bottom at 105 is the lowest edge that scrolls down.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Resizing,
    testing::Values(ResizeCase{"design_size", {507, 388}, false, false},
                    ResizeCase{"wider", {1000, 388}, false, false},
                    ResizeCase{"taller", {507, 700}, false, false},
                    ResizeCase{"wider_and_taller", {1000, 700}, false, false},
                    ResizeCase{"narrower_than_the_edit_box_was", {420, 388}, false, false},
                    ResizeCase{"narrower_than_the_labels", {300, 200}, true, false},
                    ResizeCase{"lower_than_the_button", {540, 90}, false, true},
                    ResizeCase{"smaller_both_ways", {300, 60}, true, true}),
    testsupport::nameOfRow);

TEST(Resizing, DesignSizeGivesTheStoredGeometry)
{
    FormHarness window;
    window.form->resize(700, 500);
    FormHarness::settle();
    window.form->resize(507, 388);
    FormHarness::settle();
    EXPECT_EQ(window.button()->geometry(), QRect(416, 80, 75, 25));
    EXPECT_EQ(window.list()->geometry(), QRect(8, 56, 393, 325));
    EXPECT_EQ(window.edit()->geometry(), QRect(408, 48, 89, 21));
}

TEST(Labels, LongLimitRunsUnderTheControlsAndScrollsTheWindow)
{
    FormHarness window;
    window.load(fixture("long-name.xml"));
    FormHarness::settle();
    MnemonicLabel* server = window.label(1);
    MnemonicLabel* limit = window.label(3);
    ASSERT_TRUE(limit->geometry().intersects(window.edit()->geometry()));

    // Where they overlap, the controls lie over the label.
    auto* client = window.control<QWidget>("client");
    EXPECT_EQ(client->childAt((limit->geometry() & window.edit()->geometry()).center()), window.edit());
    EXPECT_TRUE(limit->autoFillBackground());
    // The label reaching past the client area's right edge brings the horizontal scroll bar.
    EXPECT_GT(limit->geometry().right(), 507);
    EXPECT_TRUE(window.control<QScrollArea>("scrollBox")->horizontalScrollBar()->isVisible());
    // The server's name, as long, ends before the player count instead (CutOffTextTest).
    EXPECT_FALSE(server->geometry().intersects(window.label(4)->geometry()));
}

TEST(Focus, TabCyclesButtonListEditAndShiftTabGoesBack)
{
    FormHarness window;
    window.edit()->setText(QStringLiteral("roster.xml"));
    const std::array<QWidget*, 3> order{window.button(), window.list(), window.edit()};
    ASSERT_EQ(QApplication::focusWidget(), order[0]);
    for (std::size_t step = 1; step <= 3; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[step % 3]) << "Tab step " << step;
    }
    for (std::size_t step = 1; step <= 3; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), order[(3 - step) % 3]) << "Shift+Tab step " << step;
    }
}

TEST(Focus, EditBoxEnteredByKeyboardSelectsItsWholeText)
{
    FormHarness window;
    window.edit()->setText(QStringLiteral("roster.xml"));
    window.edit()->deselect();
    window.list()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(window.list(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window.edit());
    EXPECT_EQ(window.edit()->selectedText(), "roster.xml");
}

QPoint cellCentre(const FormHarness& window, int row, int column)
{
    return window.list()->visualRect(window.rows()->index(row, column)).center();
}

TEST(InPlaceEditing, ChangesOnlyTheRowUntilTheNextLoad)
{
    FormHarness window;
    window.load(sampleRoster());
    FormHarness::settle();
    const std::vector<ShownRow> before = window.shownRows();
    const Labels labels = window.labelTexts();

    QTest::mouseClick(window.list()->viewport(), Qt::LeftButton, {}, cellCentre(window, 2, 0));
    QTest::keyClick(window.list(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, window.edit());
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Nove jmeno"));
    QTest::keyClick(editor, Qt::Key_Return);
    FormHarness::settle();

    std::vector<ShownRow> expected = before;
    expected[2].texts[0] = QStringLiteral("Nove jmeno");
    EXPECT_EQ(window.shownRows(), expected);
    EXPECT_EQ(window.labelTexts(), labels);

    QTest::mouseClick(window.button(), Qt::LeftButton);
    EXPECT_EQ(window.shownRows(), before);
}

TEST(InPlaceEditing, OnlyTheFirstCellOpensAnEditor)
{
    FormHarness window;
    window.load(sampleRoster());
    FormHarness::settle();
    window.list()->setFocus();
    window.list()->setCurrentIndex(window.rows()->index(1, 2));
    QTest::keyClick(window.list(), Qt::Key_F2);
    EXPECT_EQ(QApplication::focusWidget(), window.list());
}

// A click selects a row's first cell only; anywhere else in the row is empty space.
struct ClickCase {
    const char* name;
    int column;
    bool selects;
};

void PrintTo(const ClickCase& param, std::ostream* out)
{
    *out << param.name;
}

class Selection : public testing::TestWithParam<ClickCase> {};

TEST_P(Selection, BelongsToTheFirstCell)
{
    FormHarness window;
    window.load(sampleRoster());
    FormHarness::settle();
    QTest::mouseClick(window.list()->viewport(), Qt::LeftButton, {}, cellCentre(window, 4, 0));
    ASSERT_EQ(window.list()->selectionModel()->selectedIndexes(), QModelIndexList{window.rows()->index(4, 0)});

    QTest::mouseClick(window.list()->viewport(), Qt::LeftButton, {}, cellCentre(window, 1, GetParam().column));
    const QModelIndexList expected =
        GetParam().selects ? QModelIndexList{window.rows()->index(1, 0)} : QModelIndexList{};
    EXPECT_EQ(window.list()->selectionModel()->selectedIndexes(), expected);
    EXPECT_EQ(QApplication::focusWidget(), window.list());

    // The arrow keys move the selection along the first column; sideways it stays there.
    QTest::keyClick(window.list(), Qt::Key_Down);
    EXPECT_EQ(window.list()->selectionModel()->selectedIndexes(), QModelIndexList{window.rows()->index(2, 0)});
    QTest::keyClick(window.list(), Qt::Key_Right);
    EXPECT_EQ(window.list()->selectionModel()->selectedIndexes(), QModelIndexList{window.rows()->index(2, 0)});
    QTest::keyClick(window.list(), Qt::Key_Down);
    EXPECT_EQ(window.list()->selectionModel()->selectedIndexes(), QModelIndexList{window.rows()->index(3, 0)});
}

INSTANTIATE_TEST_SUITE_P(Clicks, Selection,
                         testing::Values(ClickCase{"on_the_name", 0, true}, ClickCase{"on_the_level", 1, false},
                                         ClickCase{"on_the_honor", 4, false}),
                         testsupport::nameOfRow);

TEST(Selection, HeaderClickNeitherSortsNorSelects)
{
    FormHarness window;
    window.load(sampleRoster());
    FormHarness::settle();
    const std::vector<ShownRow> before = window.shownRows();
    QTest::mouseClick(window.list()->viewport(), Qt::LeftButton, {}, cellCentre(window, 3, 0));
    const QModelIndexList selected = window.list()->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    QHeaderView* header = window.list()->header();
    for (int column = 0; column < 5; ++column) {
        const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
    }
    EXPECT_EQ(window.shownRows(), before);
    EXPECT_EQ(window.list()->selectionModel()->selectedIndexes(), selected);
}

} // namespace
