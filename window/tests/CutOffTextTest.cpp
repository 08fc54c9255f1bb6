/*
 * Asks list cells and header labels for their tooltips and checks that text which does not fit is
 * given in full, while text that fits adds none. toolTipAt sends the help event itself and reads
 * the answer from QToolTip, which is shared by the whole application, so it first waits for any
 * earlier tip to go. The parameterised tests take their rows from tables of cases and build a
 * fresh FormHarness for each row, load a roster, let the window settle, and only then measure and
 * ask. The last test also grabs a picture of the window to see that no header text is painted
 * beside the player count.
 */
#include "FormHarness.h"
#include "RowName.h"

#include "ServerWrites.h"

#include <QHelpEvent>
#include <QImage>
#include <QRegion>
#include <QTemporaryDir>
#include <QToolTip>

#include <ostream>
#include <tuple>

namespace {

// What `widget` shows as a tooltip when the mouse rests at `pos`; empty for none.
QString toolTipAt(QWidget* widget, QPoint pos)
{
    // A tooltip still up from an earlier question would read as this one's answer.
    QToolTip::hideText();
    // QToolTip takes a tip down after a short delay, so its going has to be waited for. If the
    // wait fails, the test is marked failed but the question is still asked.
    EXPECT_TRUE(eventually([] { return !QToolTip::isVisible(); }));
    QHelpEvent help(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    // sendEvent delivers the event before it returns, so the tooltip can be read on the next line
    // without a real mouse or hover delay.
    QApplication::sendEvent(widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Cells of cut-off.xml at the design size, whose columns are 100 and 50 pixels wide.
struct CellCase {
    const char* name;
    int row;
    int column;
    // UTF-8 text; "" stands for no tooltip, because an empty QString compares equal to the null
    // one toolTipAt returns.
    const char* tip;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CellCase; without it a failing row would be printed as raw bytes.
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
    // visualRect answers in viewport coordinates, which is why the event goes to the viewport and
    // not to the list itself.
    const QRect cell = window.list()->visualRect(window.rows()->index(GetParam().row, GetParam().column));
    EXPECT_EQ(toolTipAt(window.list()->viewport(), cell.center()), QString::fromUtf8(GetParam().tip));
}

// The name and level columns are each asked in both rows, once cut and once fitting, so a tip that
// depended on the column alone would fail one of them.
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
    // Without a tip on screen here, the final check would pass without showing anything.
    ASSERT_FALSE(toolTipAt(viewport, longZone).isEmpty());
    // Sent by hand because toolTipAt would hide the old tip first, and the test is about the
    // cell's own answer removing it.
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
    // A cut label gives its text, then a blank line and its own tip if it has one: "2" with an own
    // tip gives "2\n\n" and that tip. A label that fits gives just its own tip, or none.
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
    // Set after loading and settling, so neither can replace it before the question; an empty
    // string clears the tip.
    label->setToolTip(QString::fromUtf8(GetParam().ownTip));
    const QPoint inside(2, label->height() / 2); // the label's left end shows in every row
    EXPECT_EQ(toolTipAt(label, inside), QString::fromUtf8(GetParam().tip));
}

// The player count rows share one roster, so only the client width, 330 or 507, decides whether
// the "2" is cut.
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

// A long server name or owner at the design size ends in an ellipsis before the player count,
// which keeps its place and size, and nothing of the name shows past it.
struct HeaderCase {
    const char* name;
    const char* servername;
    const char* owner;
    bool serverCut;
    bool ownerCut;
};

void PrintTo(const HeaderCase& param, std::ostream* out)
{
    *out << param.name;
}

class HeaderBeforeTheCount : public testing::TestWithParam<HeaderCase> {};

// Both strings go in unescaped, so they must not hold "<" or "&". The count of 128 is deliberately
// independent of the single player listed.
QByteArray headerRoster(const char* servername, const char* owner)
{
    return QByteArray("<vardello><servername>") + servername + "</servername><owner>" + owner +
           "</owner><maxplayers>64</maxplayers><players><playerscount>128</playerscount>"
           "<player><name>Ota</name><level>1</level><race>1</race><class>1</class><zone>a</zone><map>0</map>"
           "<honor>1</honor></player></players></vardello>\n";
}

// Whether any pixel of `area` in the picture differs from the window's colour.
bool drawsIn(const QImage& picture, const QRect& area, QColor background)
{
    // QRect's right() and bottom() are the last pixels inside, hence "<=": a width of 3 from x = 0
    // covers 0 to 2. An empty area yields false. The area must lie within the picture, and widget
    // coordinates match its pixels at a device pixel ratio of 1.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (picture.pixelColor(x, y) != background)
                return true;
    return false;
}

TEST_P(HeaderBeforeTheCount, EndsInAnEllipsisWithTheWholeTextAsTooltip)
{
    const HeaderCase& c = GetParam();
    // Declared before the window so that it is destroyed after it, keeping the roster on disk for
    // the window's whole life.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("roster.xml"));
    testsupport::writeFile(file, headerRoster(c.servername, c.owner));
    FormHarness window;
    window.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.form.get()));
    // Taken once the window is exposed but before the load, as the measure for the count's height
    // afterwards.
    const QRect countBefore = window.label(4)->geometry();
    window.load(file);
    FormHarness::settle();

    MnemonicLabel* count = window.label(4);
    EXPECT_EQ(count->text(), "128");
    EXPECT_EQ(count->pos(), QPoint(320, 16)) << "the count keeps its place";
    EXPECT_EQ(count->height(), countBefore.height()) << "and its size";
    auto* client = window.control<QWidget>("client");
    const QImage picture = client->grab().toImage();
    const QColor background = client->palette().color(QPalette::Button);
    for (const auto& [number, cut, text] :
         {std::tuple{1, c.serverCut, QStringLiteral("Název Serveru: ") + QString::fromUtf8(c.servername)},
          std::tuple{2, c.ownerCut, QStringLiteral("Vlastník Serveru: ") + QString::fromUtf8(c.owner)}}) {
        MnemonicLabel* label = window.label(number);
        SCOPED_TRACE(label->objectName().toStdString());
        // right() is the label's last pixel, so with the count at 320 it may be 319 at most.
        EXPECT_LT(label->geometry().right(), count->x()) << "the label ends before the count";
        EXPECT_EQ(label->isElided(), cut);
        // Across the label's lines, from the count's left edge to the edit box: nothing drawn but
        // the count itself.
        const QRect strip(count->x(), label->y(), window.edit()->x() - count->x(), label->height());
        // Subtracting the count can leave several rectangles, above, below or beside it, and each
        // is searched separately.
        const QRegion besideTheCount = QRegion(strip) - QRegion(count->geometry());
        for (const QRect& part : besideTheCount)
            EXPECT_FALSE(drawsIn(picture, part, background))
                << "text beside the count in " << part.x() << "," << part.y();
        EXPECT_EQ(toolTipAt(label, QPoint(2, label->height() / 2)), cut ? text : QString());
    }
}

// The rows cover all four combinations of the two flags, so cutting one label is seen not to
// affect the other.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderBeforeTheCount,
    testing::Values(HeaderCase{"short_name_and_owner_stay_whole", "Hvozd", "Vojtěch", false, false},
                    HeaderCase{"long_name_cut_before_the_count",
                               "Velmi dlouhý název serveru, který by přesáhl přes velké číslo", "Vojtěch", true, false},
                    HeaderCase{"long_owner_cut_before_the_count", "Hvozd",
                               "Spolek přátel dlouhých večerů a ještě delších jmen", false, true},
                    HeaderCase{"both_cut", "Velmi dlouhý název serveru, který by přesáhl přes velké číslo",
                               "Spolek přátel dlouhých večerů a ještě delších jmen", true, true}),
    testsupport::nameOfRow);

} // namespace
