#include "FormHarness.h"
#include "RowName.h"

#include <QHelpEvent>
#include <QToolTip>

#include <ostream>

namespace {

// What `widget` shows as a tooltip when the mouse rests at `pos`; empty for none.
QString toolTipAt(QWidget* widget, QPoint pos)
{
    // A tooltip still up from an earlier question would read as this one's answer.
    QToolTip::hideText();
    EXPECT_TRUE(eventually([] { return !QToolTip::isVisible(); }));
    QHelpEvent help(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Cells of cut-off.xml at the design size, whose columns are 100 and 50 pixels wide.
struct CellCase {
    const char* name;
    int row;
    int column;
    const char* tip;
};

void PrintTo(const CellCase& param, std::ostream* out)
{
    *out << param.name;
}

class CutOffCell : public testing::TestWithParam<CellCase> {};

TEST_P(CutOffCell, ShowsItsWholeTextAsTheTooltip)
{
    FormHarness window;
    window.load(fixture("cut-off.xml"));
    FormHarness::settle();
    const QRect cell = window.list()->visualRect(window.rows()->index(GetParam().row, GetParam().column));
    EXPECT_EQ(toolTipAt(window.list()->viewport(), cell.center()), QString::fromUtf8(GetParam().tip));
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CutOffCell,
    testing::Values(CellCase{"long_name_after_the_pictures", 0, 0, "Bartoloměj z Horních Počernic"},
                    CellCase{"long_zone", 0, 2, "Temný hvozd na okraji"},
                    CellCase{"long_level", 1, 1, "1234567890123"},
                    CellCase{"short_name_has_none", 1, 0, ""},
                    CellCase{"short_level_has_none", 0, 1, ""},
                    CellCase{"short_map_has_none", 0, 3, ""}),
    testsupport::nameOfRow);

TEST(CutOffCell, ATooltipGoesWhenTheMouseRestsOnACellThatFits)
{
    FormHarness window;
    window.load(fixture("cut-off.xml"));
    FormHarness::settle();
    QWidget* viewport = window.list()->viewport();
    const QPoint longZone = window.list()->visualRect(window.rows()->index(0, 2)).center();
    const QPoint shortMap = window.list()->visualRect(window.rows()->index(0, 3)).center();
    ASSERT_FALSE(toolTipAt(viewport, longZone).isEmpty());
    QHelpEvent help(QEvent::ToolTip, shortMap, viewport->mapToGlobal(shortMap));
    QApplication::sendEvent(viewport, &help);
    EXPECT_TRUE(eventually([] { return !QToolTip::isVisible(); }));
}

// Header labels against the edge of the visible client area.
struct LabelCase {
    const char* name;
    const char* roster;
    QSize client;
    int label;
    const char* ownTip; // what the live view puts on the player count
    const char* tip;
};

void PrintTo(const LabelCase& param, std::ostream* out)
{
    *out << param.name;
}

class CutOffLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(CutOffLabel, ShowsItsWholeTextAsTheTooltip)
{
    FormHarness window;
    window.load(fixture(GetParam().roster));
    window.form->resize(GetParam().client);
    FormHarness::settle();
    MnemonicLabel* label = window.label(GetParam().label);
    label->setToolTip(QString::fromUtf8(GetParam().ownTip));
    const QPoint inside(2, label->height() / 2); // the label's left end shows in every row
    EXPECT_EQ(toolTipAt(label, inside), QString::fromUtf8(GetParam().tip));
}

INSTANTIATE_TEST_SUITE_P(
    Labels, CutOffLabel,
    testing::Values(
        LabelCase{"server_name_past_the_right_edge", "long-name.xml", {507, 388}, 1, "",
                  "Název Serveru: Velmi dlouhý název serveru, který přesahuje přes velké číslo i přes pole se jménem "
                  "souboru"},
        LabelCase{"owner_that_fits_has_none", "long-name.xml", {507, 388}, 2, "", ""},
        LabelCase{"player_count_past_a_narrow_window", "cut-off.xml", {330, 200}, 4, "", "2"},
        LabelCase{"player_count_that_fits_keeps_only_its_own", "cut-off.xml", {507, 388}, 4,
                  "Připojili se: 1, odpojili se: 0", "Připojili se: 1, odpojili se: 0"},
        LabelCase{"player_count_cut_shows_its_text_then_its_own", "cut-off.xml", {330, 200}, 4,
                  "Připojili se: 1, odpojili se: 0", "2\n\nPřipojili se: 1, odpojili se: 0"}),
    testsupport::nameOfRow);

} // namespace
