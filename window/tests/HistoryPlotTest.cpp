#include "HistoryPlot.h"
#include "QtPrinting.h"
#include "RowName.h"
#include "SessionHistory.h"

#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'798'000'000);

// A session of a minute: 0 players, then 5 at half a minute, a failed reload at 45 s and 10 at the
// end. The highest, 10, is the top of the axis, so the points stand at the corners and the middle.
follow::SessionHistory minute()
{
    follow::SessionHistory history;
    history.recordLoad(kStart, 0, {}, {});
    history.recordLoad(kStart.addSecs(30), 5, {"A", "B", "C", "D", "E"}, {});
    history.recordFailure(kStart.addSecs(45));
    history.recordLoad(kStart.addSecs(60), 10, {"F", "G", "H", "I", "J"}, {});
    return history;
}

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

struct RenderCase {
    const char* name;
    bool dark;
    qreal scale;
    friend void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.name; }
};

class HistoryPlotRendering : public ::testing::TestWithParam<RenderCase> {};

TEST_P(HistoryPlotRendering, DrawsThePointsAndFailuresWhereTheyBelong)
{
    const RenderCase& c = GetParam();
    const follow::SessionHistory history = minute();
    HistoryPlot plot;
    if (c.dark)
        plot.setPalette(darkPalette());
    plot.setHistory(&history);
    plot.resize(400, 200);
    QImage image(QSize(400, 200) * c.scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(c.scale);
    image.fill(Qt::transparent);
    plot.render(&image);

    const QRectF area = plot.plotArea();
    ASSERT_GT(area.width(), 200) << "the plot takes most of the width";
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
    const auto local = [](int second) { return kStart.addSecs(second).toLocalTime().toString("d. M. HH:mm:ss"); };

    EXPECT_EQ(plot.toolTipAt(at(0.1)), local(0) + "\nPočet hráčů: 0");
    EXPECT_EQ(plot.toolTipAt(at(0.45)), local(30) + "\nPočet hráčů: 5");
    EXPECT_EQ(plot.toolTipAt(at(0.8)), local(60) + "\nPočet hráčů: 10")
        << "a failed reload has no count; the nearest counted load answers";
    EXPECT_EQ(plot.toolTipAt(QPoint(int(area.right()) + 30, 10)), local(60) + "\nPočet hráčů: 10");
}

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
