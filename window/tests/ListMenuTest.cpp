/*
 * Drives the player list in a window from the harness and checks what Ctrl+C and the copy action
 * put on the clipboard, what the list's context menu offers, and how its actions agree with the
 * keys. The text of a copied row is first tested alone, from a table of cells. Tests that click a
 * row load the sample roster and let the window settle first, because the clicks are aimed with
 * the rectangles of laid-out rows.
 */
#include "FormHarness.h"
#include "PlayerListView.h"
#include "RowName.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>

#include <ostream>

namespace {

// How one row's cells become one line of text.
struct LineCase {
    const char* name;
    QStringList cells;
    const char* line;
};

// GoogleTest finds this overload through the type's namespace and prints the case name on a
// failure, not the raw bytes of the struct.
void PrintTo(const LineCase& param, std::ostream* out)
{
    *out << param.name;
}

class TabSeparated : public testing::TestWithParam<LineCase> {};

TEST_P(TabSeparated, KeepsOneFieldPerColumn)
{
    EXPECT_EQ(PlayerListView::tabSeparated(GetParam().cells), QString::fromUtf8(GetParam().line));
}

// Every cell keeps its column: five cells give four tabs, so the two empty cells after Eva leave
// three tabs in a row and the empty last cell a trailing tab. A break inside a cell becomes one
// space, with CR LF counted as a single break, so C\r\nD reads C D.
INSTANTIATE_TEST_SUITE_P(
    Cells, TabSeparated,
    testing::Values(LineCase{"plain_cells", {"Šárka", "60", "Údolí", "0", "15200"}, "Šárka\t60\tÚdolí\t0\t15200"},
                    LineCase{"empty_cells_keep_their_place", {"Eva", "", "", "Jih", ""}, "Eva\t\t\tJih\t"},
                    LineCase{"tab_inside_a_cell", {"A\tB", "1"}, "A B\t1"},
                    LineCase{"line_breaks_inside_a_cell", {"A\nB", "C\r\nD", "E\rF", "G\u2028H"}, "A B\tC D\tE F\tG H"}),
    testsupport::nameOfRow);

// The sample's third player, as the list shows it.
const QString kKvetoslava = QStringLiteral("Květoslava\t42\tHvozd\t0\t4410");

void selectRow(FormHarness& window, int row)
{
    // An item view takes mouse events in its viewport, and visualRect answers in viewport
    // coordinates, so the click goes there and not to the list itself.
    const QPoint name = window.list()->visualRect(window.rows()->index(row, 0)).center();
    QTest::mouseClick(window.list()->viewport(), Qt::LeftButton, {}, name);
}

TEST(Copying, CtrlCInTheListCopiesTheSelectedRowAsOneLine)
{
    FormHarness window;
    window.load(sampleRoster());
    FormHarness::settle();
    selectRow(window, 2);
    // A known text, so that the same row left on the clipboard by an earlier test cannot pass for
    // this copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(window.list(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kKvetoslava);
}

TEST(Copying, WithoutASelectionTheClipboardStays)
{
    FormHarness window;
    window.load(sampleRoster());
    FormHarness::settle();
    window.list()->setFocus(Qt::OtherFocusReason);
    // Cleared after the focus is set, so that nothing selected on the way in is left for Ctrl+C to
    // find.
    window.list()->selectionModel()->clearSelection();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(window.list(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST(Copying, CtrlCInTheEditBoxCopiesItsOwnText)
{
    FormHarness window;
    window.load(sampleRoster());
    FormHarness::settle();
    selectRow(window, 2);
    // Row 2 stays selected in the list, so a copy wrongly taken from there would show up as the
    // row's text.
    window.edit()->setText(QStringLiteral("jiny.xml"));
    window.edit()->setFocus(Qt::OtherFocusReason);
    window.edit()->selectAll();
    QTest::keyClick(window.edit(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "jiny.xml");
}

TEST(Copying, TheMenuCopiesTheRowAsShownWithAnEditedName)
{
    FormHarness window;
    window.load(sampleRoster());
    FormHarness::settle();
    // The expected line has this new name beside four unchanged cells, so the copy must read the
    // model's present data and not the loaded file.
    window.rows()->setData(window.rows()->index(2, 0), QStringLiteral("Květa"));
    selectRow(window, 2);
    window.control<QAction>("copyAction")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Květa\t42\tHvozd\t0\t4410");
}

// The list's context menu, opened as a right click on the list opens it.
QMenu* openListMenu(FormHarness& window, QPoint where)
{
    // The event carries the point twice, in viewport and in screen coordinates, as a real right
    // click would.
    QContextMenuEvent event(QContextMenuEvent::Mouse, where, window.list()->viewport()->mapToGlobal(where));
    QApplication::sendEvent(window.list()->viewport(), &event);
    auto* menu = window.control<QMenu>("listMenu");
    EXPECT_TRUE(eventually([menu] { return menu->isVisible(); }));
    return menu;
}

struct MenuEntry {
    QString text;
    QString key;
    bool checkable = false;
    // Compares text, key and checkable, so that the test can compare whole vectors, order
    // included.
    bool operator==(const MenuEntry&) const = default;
};

void PrintTo(const MenuEntry& entry, std::ostream* out)
{
    *out << entry.text.toStdString() << " [" << entry.key.toStdString() << "]" << (entry.checkable ? " checkable" : "");
}

std::vector<MenuEntry> entriesOf(const QMenu& menu)
{
    std::vector<MenuEntry> entries;
    // The entries the menu shows: the live view's own stay hidden outside it.
    for (const QAction* action : menu.actions())
        if (!action->isSeparator() && !action->menu() && action->isVisible())
            entries.push_back({action->text(), action->shortcut().toString(), action->isCheckable()});
    return entries;
}

TEST(ListMenu, OffersCopyLoadOpenAndLiveWithTheirKeys)
{
    FormHarness window;
    window.load(sampleRoster());
    FormHarness::settle();
    QMenu* menu = openListMenu(window, window.list()->visualRect(window.rows()->index(1, 0)).center());
    const std::vector<MenuEntry> expected{{"Kopírovat", "Ctrl+C", false},
                                          {"Načíst znovu", "F5", false},
                                          {"Otevřít…", "Ctrl+O", false},
                                          {"Živě", "Ctrl+L", true}};
    EXPECT_EQ(entriesOf(*menu), expected);
    menu->close();
}

// Qt does not by default pass a parent's font on to a widget that is a window, as a menu is, so
// each menu is checked against the form.
TEST(ListMenu, IsInTheWindowsFont)
{
    FormHarness window;
    ASSERT_NE(window.form->font(), QApplication::font()); // else the test shows nothing
    EXPECT_EQ(window.control<QMenu>("listMenu")->font(), window.form->font());
    EXPECT_EQ(window.control<QMenu>("sortMenu")->font(), window.form->font());
}

TEST(ListMenu, CopyIsOfferedOnlyWithASelection)
{
    FormHarness window;
    window.load(sampleRoster());
    FormHarness::settle();
    QMenu* menu = openListMenu(window, QPoint(5, window.list()->viewport()->height() - 5));
    EXPECT_FALSE(window.control<QAction>("copyAction")->isEnabled());
    menu->close();
    selectRow(window, 1);
    menu = openListMenu(window, window.list()->visualRect(window.rows()->index(1, 0)).center());
    EXPECT_TRUE(window.control<QAction>("copyAction")->isEnabled());
    menu->close();
}

TEST(ListMenu, ReloadAndOpenDoWhatTheirKeysDo)
{
    FormHarness window;
    int chooserCalls = 0;
    // Takes the place of the file dialog, so no test run waits for a user, and counts its calls.
    window.form->setFileChooser([&](QWidget*, const QString&, const QString&, const QStringList&) {
        ++chooserCalls;
        return std::optional<QString>(fixture("no-owner.xml"));
    });
    window.edit()->setText(sampleRoster());
    window.control<QAction>("loadAction")->trigger();
    EXPECT_EQ(window.rows()->rowCount(), 12);
    window.control<QAction>("openAction")->trigger();
    EXPECT_EQ(chooserCalls, 1);
    // Two rows and not fourteen: the opened file replaces the twelve rows loaded before it.
    EXPECT_EQ(window.rows()->rowCount(), 2);
}

TEST(ListMenu, LiveIsCheckedWhileTheLiveViewIsOn)
{
    FormHarness window;
    window.edit()->setText(sampleRoster());
    auto* live = window.control<QAction>("liveAction");
    live->trigger();
    EXPECT_TRUE(window.form->isLive());
    EXPECT_TRUE(live->isChecked());
    // The key is sent to the form and not to the list, so the shortcut has to work without the
    // list's focus.
    QTest::keyClick(window.form.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(window.form->isLive());
    EXPECT_FALSE(live->isChecked());
    window.form->setLive(true);
    EXPECT_TRUE(live->isChecked());
    window.form->setLive(false);
}

// The button and the edit box name the keys that load, choose a file and switch the live view.
class KeysInTooltip : public testing::TestWithParam<const char*> {};

TEST_P(KeysInTooltip, NamesF5CtrlOAndCtrlL)
{
    FormHarness window;
    const QString tip = window.control<QWidget>(GetParam())->toolTip();
    for (const char* key : {"F5", "Ctrl+O", "Ctrl+L"})
        EXPECT_TRUE(tip.contains(QString::fromLatin1(key))) << key << " in " << tip.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Controls, KeysInTooltip, testing::Values("Button1", "Edit1"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
