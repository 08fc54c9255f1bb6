/*
 * Checks how a history of player counts becomes a plot: its pixels, tooltips, visible time span,
 * reactions to mouse and keys, and the wording of durations. The plot tests fill a SessionHistory
 * with loads and failures at fixed times, hand its address to a HistoryPlot, and then either draw
 * the widget into an image or ask it for its geometry, view or texts. The plot reads through that
 * pointer, so a history has to outlive its use by the plot and may grow after it was set. The size
 * has to be set before plotArea, xOf or timeAt are read, because pixel positions depend on it.
 * Tables of cases drive the parameterized tests, and the unnamed namespaces are one and the same,
 * so later tests share kStart, Week and rendered.
 */
#include "HistoryPlot.h"
#include "QtPrinting.h"
#include "RowName.h"
#include "SessionHistory.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

// A fixed instant rather than the present time, so that the same input gives the same positions on
// each run. The other times are offsets from it.
const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'798'000'000);

// A session of a minute: 0 players, then 5 at half a minute, a failed reload at 45 s and 10 at the
// end. The highest, 10, is the top of the axis, so the points stand at the corners and the middle.
follow::SessionHistory minute()
{
    // The last two arguments of recordLoad name the players who came and those who left since the
    // load before. The failure is given no count, so it adds a mark but no point to the line.
    follow::SessionHistory history;
    history.recordLoad(kStart, 0, {}, {});
    history.recordLoad(kStart.addSecs(30), 5, {"A", "B", "C", "D", "E"}, {});
    history.recordFailure(kStart.addSecs(45));
    history.recordLoad(kStart.addSecs(60), 10, {"F", "G", "H", "I", "J"}, {});
    return history;
}

// Sets the roles the tests read back, Base for the ground and Highlight for the line, along with
// those for text and frame. Base has a lightness of 32, well under the 128 that the rendering test
// takes as the limit of dark.
QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2a, 0x2a, 0x2e));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x22));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    dark.setColor(QPalette::Mid, QColor(0x50, 0x50, 0x55));
    return dark;
}

// One way of drawing the same minute. The scale is device pixels per logical pixel: at 2 the 400
// by 200 plot fills an image of 800 by 400. GoogleTest finds the friend PrintTo by the argument's
// type and so shows the case's name in a failure.
struct RenderCase {
    const char* name;
    bool dark;
    qreal scale;
    friend void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.name; }
};

// Carries the parameter and nothing else. It needs a name other than HistoryPlot because
// GoogleTest does not let plain tests and fixture tests share a suite name.
class HistoryPlotRendering : public ::testing::TestWithParam<RenderCase> {};

// The minute fills the plot from edge to edge, so the expected places follow from simple
// fractions: 30 s is half the width, 45 s three quarters, and a count of 5 out of 10 half the
// height. Colours are compared exactly, so these places must be covered by the line or mark in
// full, without blending.
TEST_P(HistoryPlotRendering, DrawsThePointsAndFailuresWhereTheyBelong)
{
    const RenderCase& c = GetParam();
    const follow::SessionHistory history = minute();
    HistoryPlot plot;
    // The light cases keep the application's default palette, so the lightness check at the end
    // also needs that default to be light.
    if (c.dark)
        plot.setPalette(darkPalette());
    plot.setHistory(&history);
    plot.resize(400, 200);
    QImage image(QSize(400, 200) * c.scale, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter keeps working in logical coordinates and the drawing fills
    // the larger image. Without it the plot would cover just the top left quarter at scale 2.
    image.setDevicePixelRatio(c.scale);
    image.fill(Qt::transparent);
    plot.render(&image);

    const QRectF area = plot.plotArea();
    ASSERT_GT(area.width(), 200) << "the plot takes most of the width";
    // pixelColor counts device pixels and ignores the image's ratio, so the logical position is
    // multiplied by the scale here.
    const auto pixel = [&](qreal x, qreal y) { return image.pixelColor(QPointF(x * c.scale, y * c.scale).toPoint()); };
    const QColor line = plot.palette().color(QPalette::Highlight);
    const QColor base = plot.palette().color(QPalette::Base);

    EXPECT_EQ(pixel(area.left(), area.bottom()), line) << "0 players at the start: bottom left";
    EXPECT_EQ(pixel(area.center().x(), area.center().y()), line) << "5 at half time: the middle";
    EXPECT_EQ(pixel(area.right(), area.top()), line) << "10 at the end: top right";
    EXPECT_EQ(pixel(area.center().x(), area.top() + 5), base) << "nothing drawn where no count was";
    EXPECT_EQ(pixel(area.left() + area.width() * 0.75, area.bottom() + 5), plot.failureColour())
        << "the failed reload at 45 s is marked under the axis";
    EXPECT_EQ(pixel(area.left() + area.width() * 0.25, area.bottom() + 5), base)
        << "no mark where nothing failed";
    EXPECT_EQ(c.dark, base.lightness() < 128) << "a dark palette gives a dark plot";
}

INSTANTIATE_TEST_SUITE_P(Table, HistoryPlotRendering,
                         ::testing::Values(RenderCase{"light palette", false, 1},
                                           RenderCase{"dark palette", true, 1},
                                           RenderCase{"light palette at twice the scale", false, 2},
                                           RenderCase{"dark palette at twice the scale", true, 2}),
                         testsupport::nameOfRow);

// The pointer's place across the plot is a fraction of the minute: 0.1 is 6 s, nearest to the load
// at 0 s, and 0.45 is 27 s, nearest to the one at 30 s. At 0.8, or 48 s, the failure at 45 s is
// closest but is passed over, and 60 s wins over 30 s by 12 s to 18 s. Right of the plot area the
// last load still answers.
TEST(HistoryPlot, TellsTheTimeAndCountOfThePointNearestThePointer)
{
    const follow::SessionHistory history = minute();
    HistoryPlot plot;
    plot.setHistory(&history);
    plot.resize(400, 200);
    const QRectF area = plot.plotArea();
    const auto at = [&](qreal fraction) {
        return QPoint(int(area.left() + area.width() * fraction), int(area.center().y()));
    };
    // The expected text goes through local time as the tooltip does, so the test holds whatever
    // time zone the machine is in.
    const auto local = [](int second) { return kStart.addSecs(second).toLocalTime().toString("d. M. HH:mm:ss"); };

    EXPECT_EQ(plot.toolTipAt(at(0.1)), local(0) + "\nPočet hráčů: 0");
    EXPECT_EQ(plot.toolTipAt(at(0.45)), local(30) + "\nPočet hráčů: 5");
    EXPECT_EQ(plot.toolTipAt(at(0.8)), local(60) + "\nPočet hráčů: 10")
        << "a failed reload has no count; the nearest counted load answers";
    EXPECT_EQ(plot.toolTipAt(QPoint(int(area.right()) + 30, 10)), local(60) + "\nPočet hráčů: 10");
}

// Covers both ways of having no count: a history with nothing in it, and one that holds a failure
// alone. The failure is recorded after setHistory, and the plot has to cope with it without being
// told.
TEST(HistoryPlot, WithoutACountedLoadHasNoTooltip)
{
    follow::SessionHistory failedOnly;
    HistoryPlot plot;
    plot.setHistory(&failedOnly);
    plot.resize(400, 200);
    EXPECT_EQ(plot.toolTipAt(QPoint(200, 100)), "");
    failedOnly.recordFailure(kStart);
    EXPECT_EQ(plot.toolTipAt(QPoint(200, 100)), "");
}

} // namespace

namespace {

// A week at a load a minute: the count goes 10, 30, 10, 30 … so that every column of the plot
// holds both, except on the fifth day, when it stays at 40, and for six hours of the third day,
// when every reload fails.
struct Week {
    // The members are initialized in this order before the constructor's body runs. Each end is
    // computed from the start above it, and the body uses all four times, so a start must stay
    // ahead of its end.
    follow::SessionHistory history;
    QDateTime failingFrom = kStart.addSecs(2 * 86400 + 12 * 3600);
    QDateTime failingTo = failingFrom.addSecs(6 * 3600);
    QDateTime steadyFrom = kStart.addSecs(4 * 86400);
    QDateTime steadyTo = steadyFrom.addSecs(86400);
    Week()
    {
        // The bound is inclusive, so the last load falls exactly seven days after kStart, which
        // the range test relies on as the history's end. The failing and steady spans leave out
        // their end: the failures run for 360 minutes, and the load at failingTo counts again.
        for (int minute = 0; minute <= 7 * 1440; ++minute) {
            const QDateTime time = kStart.addSecs(minute * 60);
            if (time >= failingFrom && time < failingTo)
                history.recordFailure(time);
            else if (time >= steadyFrom && time < steadyTo)
                history.recordLoad(time, 40, {}, {});
            else
                history.recordLoad(time, minute % 2 == 0 ? 10 : 30, {}, {});
        }
    }
};

// Draws at one device pixel per logical pixel, so widget coordinates index the image directly. The
// plot keeps the new size afterwards, which lets callers take plotArea and xOf from it and look up
// the matching pixels.
QImage rendered(HistoryPlot& plot, QSize size)
{
    plot.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    plot.render(&image);
    return image;
}

// The sum of the differences in red, green and blue, from 0 for the same colour to 765 between
// black and white. Alpha is left out.
int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Whether a pixel of the line's own colour stands within a pixel of y.
bool lineNear(const QImage& image, qreal x, qreal y, QColor line)
{
    // The line may fall between two rows and be blended over both, so three rows are tried and a
    // total difference of 6 is let through.
    for (int dy = -1; dy <= 1; ++dy)
        if (distance(image.pixelColor(int(x), int(std::lround(y)) + dy), line) <= 6)
            return true;
    return false;
}

// At 600 pixels a column covers at least 16 minutes, so it holds many loads and cannot show them
// one by one. Where the count alternates, the column shows the span from 10 to 30 and the mean of
// 20. Where it stays at 40, there is a line without a band, and where nothing was counted, bare
// ground.
TEST(HistoryPlot, DrawsAWeekAsABandWithItsMeanAndLeavesGapsWhereTheReloadsFailed)
{
    const Week week;
    HistoryPlot plot;
    plot.setHistory(&week.history);
    const QImage image = rendered(plot, {600, 240});
    const QRectF area = plot.plotArea();
    const QColor base = plot.palette().color(QPalette::Base);
    const QColor line = plot.palette().color(QPalette::Highlight);
    // Turns a count into a row with 50 at the top, so 25 stands at half the height. That row lies
    // inside the band but away from the mean at 20, so the band's fill can be told from the line.
    const auto y = [&](double count) { return area.bottom() - area.height() * count / 50; }; // top: 40 rounds to 50
    const auto x = [&](const QDateTime& time) { return plot.xOf(time.toMSecsSinceEpoch()); };
    const qreal varying = x(kStart.addSecs(86400));
    // The middle of the failing hours, as far as possible from the counted loads on both sides,
    // whose line or band could reach into the nearest columns.
    const qreal failing = (x(week.failingFrom) + x(week.failingTo)) / 2;
    const qreal steady = (x(week.steadyFrom) + x(week.steadyTo)) / 2;
    // Six hours of a week are one part in 28 of the width, at most some 21 pixels here. With too
    // narrow a gap the middle column would prove nothing, so the test stops.
    ASSERT_GT(x(week.failingTo) - x(week.failingFrom), 10) << "the six failing hours span some columns";

    const QColor inBand = image.pixelColor(int(varying), int(y(25)));
    EXPECT_GT(distance(inBand, base), 30) << "the band between 10 and 30 is filled";
    EXPECT_GT(distance(inBand, line), 30) << "and lighter than the line";
    EXPECT_EQ(image.pixelColor(int(varying), int(y(35))), base) << "nothing above the highest";
    EXPECT_TRUE(lineNear(image, varying, y(20), line)) << "the mean of 10 and 30";

    EXPECT_EQ(image.pixelColor(int(steady), int(y(35))), base) << "no band where the count stays";
    EXPECT_TRUE(lineNear(image, steady, y(40), line));

    for (double count : {2.0, 10.0, 20.0, 30.0, 40.0})
        EXPECT_EQ(image.pixelColor(int(failing), int(y(count))), base) << "a gap, not a count, at " << count;
    // Goes down the whole column, since the counts sampled above could miss a thin line between
    // them. The limit of 90 is wide enough to catch a line blended with the ground as well.
    int lineRows = 0;
    for (int row = int(area.top()); row <= int(area.bottom()); ++row)
        lineRows += distance(image.pixelColor(int(failing), row), line) < 90 ? 1 : 0;
    EXPECT_EQ(lineRows, 0) << "not a line at zero either";
    EXPECT_EQ(image.pixelColor(int(failing), int(area.bottom() + 5)), plot.failureColour())
        << "the failures marked under the axis";
    EXPECT_EQ(image.pixelColor(int(varying), int(area.bottom() + 5)), base) << "and nowhere else";
}

// A range is a fixed span that ends at the last entry, not at the present time. It is not cut to
// what was recorded: a month over this week starts 23 days before the first load. Whole instead
// takes the first and last entries as its limits.
TEST(HistoryPlot, TakesTheRangesFromTheHistorysEnd)
{
    const Week week;
    HistoryPlot plot;
    plot.setHistory(&week.history);
    plot.resize(600, 240);
    const qint64 end = kStart.addSecs(7 * 86400).toMSecsSinceEpoch();
    struct Row {
        HistoryPlot::Range range;
        qint64 span;
    };
    // The LL matters for the month: 30 times 86,400,000 is 2,592,000,000, more than a 32-bit int
    // can hold.
    for (const Row& row : {Row{HistoryPlot::Range::Hour, 3'600'000}, Row{HistoryPlot::Range::Day, 86'400'000},
                           Row{HistoryPlot::Range::Week, 7 * 86'400'000LL},
                           Row{HistoryPlot::Range::Month, 30 * 86'400'000LL}}) {
        plot.setRange(row.range);
        EXPECT_EQ(plot.view(), (HistoryPlot::View{end - row.span, end})) << row.span;
    }
    plot.setRange(HistoryPlot::Range::Whole);
    EXPECT_EQ(plot.view(), (HistoryPlot::View{kStart.toMSecsSinceEpoch(), end}));
}

// A place to zoom at and the factor applied per step; a factor below 1 narrows the span and one
// above 1 widens it.
struct ZoomCase {
    const char* name;
    qreal at;     // across the plot area, 0 to 1
    qreal factor; // of the span
    friend void PrintTo(const ZoomCase& c, std::ostream* out) { *out << c.name; }
};

class HistoryPlotZoom : public ::testing::TestWithParam<ZoomCase> {};

// Five steps multiply the span by the fifth power of the factor: 0.5 leaves 1/32 of the week, or 5
// h 15 min, and 1.25 gives about three weeks, so zooming out may pass the ends of the history. The
// time under x is noted before the first step and compared after the last, so errors that add up
// would show.
TEST_P(HistoryPlotZoom, KeepsTheTimeUnderThePointerInPlace)
{
    const ZoomCase& c = GetParam();
    const Week week;
    HistoryPlot plot;
    plot.setHistory(&week.history);
    plot.resize(600, 240);
    const QRectF area = plot.plotArea();
    const qreal x = area.left() + area.width() * c.at;
    const qint64 under = plot.timeAt(x);
    const HistoryPlot::View before = *plot.view();
    for (int step = 0; step < 5; ++step)
        plot.zoomAt(x, c.factor);
    const HistoryPlot::View after = *plot.view();
    // A millisecond of rounding at each step, the most.
    EXPECT_NEAR(double(plot.timeAt(x)), double(under), 5.0);
    EXPECT_NEAR(double(after.to - after.from), double(before.to - before.from) * std::pow(c.factor, 5),
                double(before.to - before.from) * 1e-6);
    EXPECT_EQ(plot.range(), std::nullopt) << "a view of the user's own";
}

INSTANTIATE_TEST_SUITE_P(Table, HistoryPlotZoom,
                         ::testing::Values(ZoomCase{"in at the middle", 0.5, 0.8},
                                           ZoomCase{"in at the left edge", 0.0, 0.8},
                                           ZoomCase{"in near the right edge", 0.9, 0.5},
                                           ZoomCase{"out at a third", 0.33, 1.25}),
                         testsupport::nameOfRow);

// Halving a week 15 times leaves about 18.5 s, and the 16th step would give 9.2 s, so there the
// limit takes over. The steps that follow must change neither the span nor, beyond rounding, the
// time under the pointer; a limit applied to the span alone would let the view creep sideways.
TEST(HistoryPlot, ZoomsInNoFurtherThanTenSecondsAcross)
{
    const Week week;
    HistoryPlot plot;
    plot.setHistory(&week.history);
    plot.resize(600, 240);
    const qreal x = plot.plotArea().left() + plot.plotArea().width() * 0.25;
    const qint64 under = plot.timeAt(x);
    for (int step = 0; step < 100; ++step)
        plot.zoomAt(x, 0.5);
    EXPECT_EQ(plot.view()->to - plot.view()->from, 10'000);
    EXPECT_NEAR(double(plot.timeAt(x)), double(under), 2.0);
}

// Goes through the gestures in turn on one plot, and each part starts from the view the last one
// left. The events are sent straight to the widget, which handles them before sendEvent returns,
// so the view can be read at once and no window has to be shown.
TEST(HistoryPlot, TheWheelZoomsDraggingPansAndADoubleClickShowsTheWhole)
{
    const Week week;
    HistoryPlot plot;
    plot.setHistory(&week.history);
    plot.resize(600, 240);
    int changes = 0;
    QObject::connect(&plot, &HistoryPlot::viewChanged, [&] { ++changes; });
    const HistoryPlot::View whole = *plot.view();
    const QRectF area = plot.plotArea();
    const QPointF at(area.left() + area.width() * 0.6, area.center().y());
    const qint64 under = plot.timeAt(at.x());

    // An angle of 120 is one notch of a common wheel, turned away from the user.
    QWheelEvent wheel(at, plot.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot, &wheel);
    const HistoryPlot::View zoomed = *plot.view();
    EXPECT_NEAR(double(zoomed.to - zoomed.from), double(whole.to - whole.from) * 0.8, 2.0) << "a notch narrows by a fifth";
    EXPECT_NEAR(double(plot.timeAt(at.x())), double(under), 2.0);

    // Follows Qt's convention: a move names no button of its own and tells what is held in the
    // button state, while a press, release or double click names the left button. The state after
    // a release is therefore empty.
    const auto mouse = [&](QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, plot.mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(&plot, &event);
    };
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(QEvent::MouseMove, at + QPointF(-1, 0), Qt::LeftButton);
    EXPECT_EQ(plot.view(), zoomed) << "a pixel's wobble is no drag";
    mouse(QEvent::MouseMove, at + QPointF(-60, 5), Qt::LeftButton);
    // A second move in the same drag tells whether the steps add up properly. The total is 120
    // pixels to the left, not 60 plus 120, and the time first under the pointer has to be found
    // there.
    mouse(QEvent::MouseMove, at + QPointF(-120, 9), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at + QPointF(-120, 9), Qt::NoButton);
    const HistoryPlot::View panned = *plot.view();
    EXPECT_EQ(panned.to - panned.from, zoomed.to - zoomed.from) << "panning keeps the span";
    EXPECT_NEAR(double(plot.timeAt(at.x() - 120)), double(under), 2.0) << "what was under the pointer went with it";
    mouse(QEvent::MouseMove, at, Qt::NoButton);
    EXPECT_EQ(plot.view(), panned) << "moving without the button pans nothing";

    mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    EXPECT_EQ(plot.view(), whole);
    EXPECT_EQ(plot.range(), HistoryPlot::Range::Whole);
    // One change for the wheel, one for each of the two drag steps and one for the double click.
    // More signals than that are allowed.
    EXPECT_GE(changes, 4);
}

// Alena comes at 600 s and leaves at 2400 s, then comes at 3000 s and is still on at the last
// load, at 3600 s. An open session counts up to the history's end, so the total is 1800 s and 600
// s, given in milliseconds.
TEST(HistoryPlot, DrawsThePlayersSessionsAsBarsAndTotalsTheTimeInView)
{
    follow::SessionHistory history;
    history.recordLoad(kStart, 1, {}, {});
    history.recordLoad(kStart.addSecs(600), 2, {"Alena"}, {});
    history.recordLoad(kStart.addSecs(2400), 1, {}, {"Alena"});
    history.recordLoad(kStart.addSecs(3000), 2, {"Alena"}, {});
    history.recordLoad(kStart.addSecs(3600), 2, {}, {});
    HistoryPlot plot;
    plot.setHistory(&history);
    EXPECT_TRUE(plot.sessionsArea().isEmpty()) << "no player, no strip";
    plot.setPlayer("Alena");
    const QImage image = rendered(plot, {600, 240});
    const QRectF lane = plot.sessionsArea();
    ASSERT_FALSE(lane.isEmpty());
    EXPECT_GT(lane.top(), plot.plotArea().bottom()) << "under the counts";
    const QColor bar = plot.palette().color(QPalette::Highlight);
    // Finds the column through the plot's present view, while the image shows the view at the time
    // of drawing. The samples have to be taken before setView below, or the two would no longer
    // agree.
    const auto at = [&](int second) {
        return image.pixelColor(int(plot.xOf(kStart.addSecs(second).toMSecsSinceEpoch())), int(lane.center().y()));
    };
    EXPECT_NE(at(300), bar) << "not yet on";
    EXPECT_EQ(at(1500), bar);
    EXPECT_NE(at(2700), bar) << "between her sessions";
    EXPECT_EQ(at(3300), bar) << "on again, still";
    EXPECT_EQ(plot.onlineInView(), (1800 + 600) * 1000LL);

    // The view cuts both sessions: 1800 s to 2400 s remains of the first and 3000 s to 3300 s of
    // the second.
    plot.setView({kStart.addSecs(1800).toMSecsSinceEpoch(), kStart.addSecs(3300).toMSecsSinceEpoch()});
    EXPECT_EQ(plot.onlineInView(), (600 + 300) * 1000LL) << "only the time within the view";
    plot.setPlayer("Bohdan");
    EXPECT_EQ(plot.onlineInView(), 0);
}

} // namespace

namespace {

// While a range is chosen, the view is worked out from the history's present end, so a load
// recorded later moves it without a call to the plot. Panning turns it into a view of fixed times,
// which new loads leave alone. A change of history replaces such a view with the whole, since its
// times may lie outside the new one, but keeps a chosen range.
TEST(HistoryPlot, ARangeFollowsTheHistoryAsItGrows)
{
    follow::SessionHistory history;
    history.recordLoad(kStart, 1, {}, {});
    history.recordLoad(kStart.addSecs(7200), 2, {}, {});
    HistoryPlot plot;
    plot.setHistory(&history);
    plot.resize(600, 240);
    plot.setRange(HistoryPlot::Range::Hour);
    history.recordLoad(kStart.addSecs(9000), 3, {}, {});
    const qint64 end = kStart.addSecs(9000).toMSecsSinceEpoch();
    EXPECT_EQ(plot.view(), (HistoryPlot::View{end - 3'600'000, end}));
    plot.panBy(50);
    const HistoryPlot::View own = *plot.view();
    history.recordLoad(kStart.addSecs(9600), 3, {}, {});
    EXPECT_EQ(plot.view(), own) << "a view of the user's own stays where it was put";

    follow::SessionHistory next;
    next.recordLoad(kStart.addSecs(20000), 1, {}, {});
    next.recordLoad(kStart.addSecs(20060), 1, {}, {});
    plot.setHistory(&next);
    EXPECT_EQ(plot.range(), HistoryPlot::Range::Whole) << "a new session is shown whole";
    EXPECT_EQ(plot.view(), (HistoryPlot::View{kStart.addSecs(20000).toMSecsSinceEpoch(),
                                              kStart.addSecs(20060).toMSecsSinceEpoch()}));
    plot.setRange(HistoryPlot::Range::Day);
    plot.setHistory(&history);
    EXPECT_EQ(plot.range(), HistoryPlot::Range::Day) << "a range chosen stays";
}

// Where a mark under the axis is looked for: its lowest row, which a triangle fills only near its middle.
constexpr qreal kMarkRow = 7;

// A failure every other minute of half a day: too many to tell apart at 600 pixels.
TEST(HistoryPlot, FailuresTooCloseForTrianglesMarkEveryColumnTheyFallIn)
{
    // The failures take the odd minutes before 720, with good loads between them. Two minutes are
    // less than a pixel wide when a day is spread over under 600 pixels, so neighbouring failures
    // fall in the same column or the next.
    follow::SessionHistory history;
    for (int minute = 0; minute <= 1440; ++minute) {
        if (minute % 2 == 1 && minute < 720)
            history.recordFailure(kStart.addSecs(minute * 60));
        else
            history.recordLoad(kStart.addSecs(minute * 60), 5, {}, {});
    }
    HistoryPlot plot;
    plot.setHistory(&history);
    const QImage image = rendered(plot, {600, 240});
    const QRectF area = plot.plotArea();
    const int y = int(area.bottom() + kMarkRow);
    int marked = 0;
    int left = int(area.left()) + 1;
    int middle = int(area.center().x());
    for (int x = left; x < middle - 1; ++x)
        marked += image.pixelColor(x, y) == plot.failureColour() ? 1 : 0;
    // Integer arithmetic for nine tenths of the columns looked at, which leaves room for a few
    // that miss their mark through rounding.
    EXPECT_GE(marked, (middle - 1 - left) * 9 / 10) << "a mark under nearly every column of the failing half";
    // Starts two pixels past the middle because the last failure, at minute 719, stands right
    // beside it and its mark may reach over.
    for (int x = middle + 2; x < int(area.right()) - 1; ++x)
        ASSERT_NE(image.pixelColor(x, y), plot.failureColour()) << "none where nothing failed, at " << x;
}

} // namespace

namespace {

// The load that starts the history already names Alena as gone, so she must have been on before
// it, and her session has no known start. She is on again from 600 s to 4200 s, an hour, and from
// 6000 s on without an end, which gives 20 minutes up to the last load at 7200 s.
TEST(HistoryPlot, OverThePlayersStripTellsTheSessionThere)
{
    follow::SessionHistory history;
    history.recordLoad(kStart, 1, {}, {"Alena"});
    history.recordLoad(kStart.addSecs(600), 1, {"Alena"}, {});
    history.recordLoad(kStart.addSecs(4200), 0, {}, {"Alena"});
    history.recordLoad(kStart.addSecs(6000), 1, {"Alena"}, {});
    history.recordLoad(kStart.addSecs(7200), 1, {}, {});
    HistoryPlot plot;
    plot.setHistory(&history);
    plot.setPlayer("Alena");
    plot.resize(600, 240);
    const qreal y = plot.sessionsArea().center().y();
    // Rounds the column up, so that it does not fall before the wanted second. For second 0,
    // rounding down could land left of the strip's start.
    const auto at = [&](int second) {
        return QPoint(int(std::ceil(plot.xOf(kStart.addSecs(second).toMSecsSinceEpoch()))), int(y));
    };
    const auto local = [](int second) { return kStart.addSecs(second).toLocalTime().toString("d. M. HH:mm:ss"); };
    EXPECT_EQ(plot.toolTipAt(at(2000)), "Alena\nod " + local(600) + " do " + local(4200) + " (1 h 0 min)");
    EXPECT_EQ(plot.toolTipAt(at(5000)), "Alena\noffline");
    EXPECT_EQ(plot.toolTipAt(at(6600)), "Alena\nod " + local(6000) + " dosud online (20 min)");
    EXPECT_EQ(plot.toolTipAt(at(0)), "Alena\nod začátku historie do " + local(0) + " (0 s)")
        << "on at the first load, gone at once";
    EXPECT_EQ(plot.toolTipAt(QPoint(at(2000).x(), int(plot.plotArea().center().y()))),
              local(600) + "\nPočet hráčů: 1")
        << "above the strip, the counts";
}

} // namespace

namespace {

// What a key should do to the view, measured in spans before the key: how wide the view becomes
// and how far its middle moves.
struct KeyCase {
    const char* name;
    Qt::Key key;
    double span;  // of the span before
    double shift; // of the span before, later positive
    friend void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }
};

class HistoryPlotKeys : public ::testing::TestWithParam<KeyCase> {};

// Starts from the last day of the week, so there is room to move and to widen. Comparing the
// middles separates zooming from moving: plus and minus must leave the middle alone. Home goes
// from a middle half a day before the end to one three and a half days before it, hence a shift of
// -3. Right runs past the history's end and must not be held back there.
TEST_P(HistoryPlotKeys, ZoomAndMoveTheViewFromTheKeyboard)
{
    const KeyCase& c = GetParam();
    const Week week;
    HistoryPlot plot;
    plot.setHistory(&week.history);
    plot.resize(600, 240);
    plot.setRange(HistoryPlot::Range::Day);
    const HistoryPlot::View before = *plot.view();
    const double span = double(before.to - before.from);
    QTest::keyClick(&plot, c.key);
    const HistoryPlot::View after = *plot.view();
    EXPECT_NEAR(double(after.to - after.from), span * c.span, 2.0);
    const double middleBefore = double(before.from) + span / 2;
    const double middleAfter = double(after.from) + double(after.to - after.from) / 2;
    EXPECT_NEAR(middleAfter - middleBefore, span * c.shift, span * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Table, HistoryPlotKeys,
                         ::testing::Values(KeyCase{"plus zooms in at the middle", Qt::Key_Plus, 0.8, 0},
                                           KeyCase{"minus zooms out at the middle", Qt::Key_Minus, 1.25, 0},
                                           KeyCase{"left goes back a tenth", Qt::Key_Left, 1, -0.1},
                                           KeyCase{"right goes on a tenth", Qt::Key_Right, 1, 0.1},
                                           KeyCase{"home shows the whole week", Qt::Key_Home, 7, -3}),
                         testsupport::nameOfRow);

} // namespace

namespace {

// A length of time in milliseconds and the text it should give.
struct DurationCase {
    const char* name;
    qint64 msecs;
    const char* text;
    friend void PrintTo(const DurationCase& c, std::ostream* out) { *out << c.name; }
};

class OnlineText : public ::testing::TestWithParam<DurationCase> {};

// To the nearest minute, a half up; below the half minute before the first, to the nearest second.
TEST_P(OnlineText, RoundsToTheNearestMinute)
{
    EXPECT_EQ(onlineText(GetParam().msecs), QString::fromUtf8(GetParam().text));
}

constexpr qint64 kSecond = 1000;
// Takes its 64-bit type from kSecond, which the year below needs: 365 days are 31,536,000,000 ms,
// too many for a 32-bit int.
constexpr qint64 kDay = 86'400 * kSecond;

// The cases sit on both sides of each change of unit. Rounding has to come before the split into
// days, hours and minutes, so that it carries over: 3599 s becomes 60 minutes and then "1 h 0
// min", not "0 h 60 min". In the same way 2 d 5 h 7 min 31 s gives 8 minutes.
INSTANTIATE_TEST_SUITE_P(
    Table, OnlineText,
    ::testing::Values(DurationCase{"nothing", 0, "0 s"}, DurationCase{"under half a second", 499, "0 s"},
                      DurationCase{"59 s", 59 * kSecond, "59 s"},
                      DurationCase{"59.5 s rounds up to a minute", 59 * kSecond + 500, "1 min"},
                      DurationCase{"60 s", 60 * kSecond, "1 min"}, DurationCase{"89 s", 89 * kSecond, "1 min"},
                      DurationCase{"90 s rounds up", 90 * kSecond, "2 min"},
                      DurationCase{"180 s is three minutes", 180 * kSecond, "3 min"},
                      DurationCase{"179.9 s", 179'900, "3 min"},
                      DurationCase{"3599 s rounds up to the hour", 3599 * kSecond, "1 h 0 min"},
                      DurationCase{"3600 s", 3600 * kSecond, "1 h 0 min"},
                      DurationCase{"1 h 12 min", (3600 + 12 * 60) * kSecond, "1 h 12 min"},
                      DurationCase{"23 h 59 min 40 s rounds up to a day", kDay - 20 * kSecond, "1 d 0 h 0 min"},
                      DurationCase{"a day", kDay, "1 d 0 h 0 min"},
                      DurationCase{"more than a day", 2 * kDay + (5 * 3600 + 7 * 60 + 31) * kSecond, "2 d 5 h 8 min"},
                      DurationCase{"a year", 365 * kDay, "365 d 0 h 0 min"}),
    testsupport::nameOfRow);

// A player's name, the width of the plot it is shown in, and whether it should appear uncut. The
// same long name is used at 1200 and at 400 pixels, where a quarter of the width is 300 and 100.
struct NameCase {
    const char* name;
    const char* player;
    int width; // the plot's
    bool whole;
    friend void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }
};

class PlayerName : public ::testing::TestWithParam<NameCase> {};

// The name left of the sessions' strip is whole where a quarter of the width holds it, cut at its
// end only beyond, and never runs into the strip or off the plot.
TEST_P(PlayerName, ShowsWholeWhereItFitsAndCutOnlyBeyond)
{
    // The player comes and leaves within the history, so there is a session to draw and the strip
    // stands beside the name.
    const NameCase& c = GetParam();
    follow::SessionHistory history;
    const QString player = QString::fromUtf8(c.player);
    history.recordLoad(kStart, 1, {player}, {});
    history.recordLoad(kStart.addSecs(600), 0, {}, {player});
    HistoryPlot plot;
    plot.setHistory(&history);
    plot.setPlayer(player);
    (void)rendered(plot, {c.width, 240});
    // Read after the drawing above, which also gave the plot the width that decides how much of
    // the name fits.
    const QString shown = plot.shownPlayerName();
    EXPECT_EQ(shown == player, c.whole) << shown.toStdString();
    if (!c.whole) {
        // The cut name ends in a single ellipsis character, so taking one character off leaves the
        // part that must match the start of the real name.
        EXPECT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
        EXPECT_TRUE(player.startsWith(shown.chopped(1))) << "cut at its end: " << shown.toStdString();
    }
    const QFontMetricsF metrics(plot.font());
    EXPECT_LT(metrics.horizontalAdvance(shown), plot.sessionsArea().left()) << "it stands left of the strip";
    // The count area and the strip give way to a longer name, but no further than this. At 600
    // pixels the limit is 150, with one more allowed for rounding.
    EXPECT_LE(plot.plotArea().left(), c.width / 4 + 1) << "the name takes a quarter of the width at most";
}

// The lengths run from a name that needs little room to one that no quarter of its plot can hold,
// with accented letters among them, which is why the test reads the names as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayerName,
    ::testing::Values(NameCase{"a short name", "Ota", 600, true}, NameCase{"a name wider than the count axis", "Novák", 600, true},
                      NameCase{"two words", "Radek Novák", 600, true},
                      NameCase{"a long name in a wide plot", "Bohumila Nováková-Dvořáková", 1200, true},
                      NameCase{"a long name in a narrow plot", "Bohumila Nováková-Dvořáková", 400, false},
                      NameCase{"a name of sixty letters", "Wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww", 600, false}),
    testsupport::nameOfRow);

} // namespace
