/*
 * Draws the number of players over time as a line with a band around it, marks for failures and,
 * once a player is set, a strip of that player's sessions. The data comes from source_, which is
 * either built here around a live history or handed in from outside. view() gives the span shown:
 * a range is worked out anew from the source's times at each call, while zooming and dragging fix
 * a span through setView() until a range or another source is set. Painting, tooltips and mouse
 * share plotArea(), xOf() and timeAt(), so what is drawn and what is pointed at agree.
 */
#include "HistoryPlot.h"

#include "SessionHistorySource.h"
#include "TimeAxis.h"

#include <QApplication>
#include <QDateTime>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kMarkHeight = 7; // a failure's triangle below the axis
constexpr qreal kMarkWidth = 9;
constexpr qreal kDotRadius = 3;
constexpr qreal kNameGap = 5; // between the player's name and the strip of sessions
// A lone point gets half a minute of axis on each side.
constexpr qint64 kLoneSpan = 60'000;
// How far the wheel and the drag may go: ten seconds across, a century across.
constexpr qint64 kNarrowest = 10'000;
constexpr qint64 kWidest = 100LL * 366 * 86'400'000;
constexpr qint64 kHour = 3'600'000;

// Whole has no length of its own and gives 0, so view() deals with it separately. A month is 30
// days whatever the calendar says.
qint64 spanOf(HistoryPlot::Range range)
{
    switch (range) {
    case HistoryPlot::Range::Hour:
        return kHour;
    case HistoryPlot::Range::Day:
        return 24 * kHour;
    case HistoryPlot::Range::Week:
        return 7 * 24 * kHour;
    case HistoryPlot::Range::Month:
        return 30 * 24 * kHour;
    case HistoryPlot::Range::Whole:
        break;
    }
    return 0;
}

// The highest count rounded up to 1, 2 or 5 times a power of ten, so the axis reads in round numbers.
int roundedTop(int highest)
{
    // Never 0, because yOf() divides by the top.
    if (highest <= 1)
        return 1;
    // Tries 1, 2, 5, 10, 20, 50 and so on: a highest of 23 gives 50. The wider type lets a step
    // pass the largest int before it is capped.
    for (long long power = 1;; power *= 10)
        for (long long step : {1LL, 2LL, 5LL})
            if (step * power >= highest)
                return static_cast<int>(std::min<long long>(step * power, std::numeric_limits<int>::max()));
}

QString timeText(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).toLocalTime().toString(QStringLiteral("d. M. HH:mm:ss"));
}

} // namespace

QString onlineText(qint64 msecs)
{
    // Rounded to the nearest minute, a half up, so that 90 s reads "2 min" and 3599 s "1 h 0 min";
    // what would round below a minute is told to the nearest second.
    constexpr qint64 kMinute = 60'000;
    // 59,499 ms reads "59 s" and 59,500 ms "1 min", so "60 s" never appears. A negative time reads
    // "0 s".
    if (msecs < kMinute - 500)
        return QStringLiteral("%1 s").arg((std::max<qint64>(msecs, 0) + 500) / 1000);
    // The parts are all cut from the rounded minutes, so they carry into each other properly: 1500
    // minutes read "1 d 1 h 0 min".
    const qint64 minutes = (msecs + kMinute / 2) / kMinute;
    const qint64 hours = minutes / 60 % 24;
    const qint64 days = minutes / (24 * 60);
    if (days > 0)
        return QStringLiteral("%1 d %2 h %3 min").arg(days).arg(hours).arg(minutes % 60);
    if (hours > 0)
        return QStringLiteral("%1 h %2 min").arg(hours).arg(minutes % 60);
    return QStringLiteral("%1 min").arg(minutes);
}

HistoryPlot::HistoryPlot(QWidget* parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // Lets both a click and the Tab key bring the focus here, which keyPressEvent() needs.
    setFocusPolicy(Qt::StrongFocus);
}

HistoryPlot::~HistoryPlot() = default;

void HistoryPlot::setHistory(const follow::SessionHistory* history)
{
    // While the session goes on, its last count holds until now.
    own_ = history ? std::make_unique<follow::SessionHistorySource>(*history, &QDateTime::currentMSecsSinceEpoch)
                   : nullptr;
    // The assignment above destroys whatever source own_ held before, so source_ has to be pointed
    // anew before anything reads it.
    source_ = own_.get();
    // A view of the user's own belongs to the history it was made on.
    if (!range_)
        range_ = Range::Whole;
    update();
    emit viewChanged();
}

// The source isn't owned: the caller keeps it alive while it is set. One built earlier for a live
// history is dropped.
void HistoryPlot::setSource(const follow::HistorySource* source)
{
    own_.reset();
    source_ = source;
    if (!range_)
        range_ = Range::Whole;
    update();
    emit viewChanged();
}

void HistoryPlot::setRange(Range range)
{
    range_ = range;
    update();
    emit viewChanged();
}

// Nothing when a range is chosen but there is no source or it has no times yet. A range ends at
// the source's latest time and so moves along as that grows: with the latest at 14:00, Hour shows
// 13:00 to 14:00.
std::optional<HistoryPlot::View> HistoryPlot::view() const
{
    if (!range_)
        return fixed_;
    const auto whole = source_ ? source_->timeRange() : std::nullopt;
    if (!whole)
        return std::nullopt;
    if (*range_ != Range::Whole)
        return View{whole->second - spanOf(*range_), whole->second};
    // A view without width would make xOf() divide by zero.
    if (whole->first == whole->second)
        return View{whole->first - kLoneSpan / 2, whole->second + kLoneSpan / 2};
    return View{whole->first, whole->second};
}

void HistoryPlot::setView(View view)
{
    // Widens about the middle: 20,000 to 24,000 becomes 17,000 to 27,000. This also keeps the
    // width above zero for xOf().
    if (view.to - view.from < kNarrowest) {
        const qint64 middle = view.from + (view.to - view.from) / 2;
        view = {middle - kNarrowest / 2, middle + kNarrowest / 2};
    }
    // From here on view() returns the fixed span, and the plot no longer follows the history's
    // end.
    range_.reset();
    fixed_ = view;
    update();
    emit viewChanged();
}

// Keeps the time under x in its place. For a view of 0 to 100,000 with x a quarter of the way
// along and a factor of 0.8, the time under it is 25,000 and the new span 80,000, so the view
// becomes 5,000 to 85,000, where 25,000 is again a quarter of the way.
void HistoryPlot::zoomAt(qreal x, qreal factor)
{
    const std::optional<View> now = view();
    const QRectF area = plotArea();
    if (!now || area.width() <= 0)
        return;
    const qint64 under = timeAt(x);
    // Limited while still floating point, so that a large factor can't overflow the conversion to
    // whole milliseconds.
    const qreal span = std::clamp(qreal(now->to - now->from) * factor, qreal(kNarrowest), qreal(kWidest));
    const qreal share = (x - area.left()) / area.width();
    const auto from = under - static_cast<qint64>(std::llround(span * share));
    setView({from, from + static_cast<qint64>(std::llround(span))});
}

// A positive dx moves the picture right and brings in earlier times: 100 px on an area 500 px wide
// showing 50,000 ms goes back by 10,000 ms. Both ends take the same rounded shift, so the width of
// the view stays exact.
void HistoryPlot::panBy(qreal dx)
{
    const std::optional<View> now = view();
    const QRectF area = plotArea();
    if (!now || area.width() <= 0)
        return;
    const auto shift = static_cast<qint64>(std::llround(dx * qreal(now->to - now->from) / area.width()));
    setView({now->from - shift, now->to - shift});
}

// The name changes plotArea(), both the room at the left and the strip below, so the axes and the
// curve move with it. An empty name takes the strip away.
void HistoryPlot::setPlayer(const QString& name)
{
    if (name == player_)
        return;
    player_ = name;
    updateGeometry();
    update();
    emit viewChanged();
}

// No player, no source and no view all give 0, the same as a player who wasn't online.
qint64 HistoryPlot::onlineInView() const
{
    const std::optional<View> shown = view();
    if (!shown || !source_ || player_.isEmpty())
        return 0;
    return follow::timeOnline(source_->sessions(player_, shown->from, shown->to), shown->from, shown->to);
}

QSize HistoryPlot::sizeHint() const
{
    return {480, 200};
}

QSize HistoryPlot::minimumSizeHint() const
{
    return {240, 120};
}

// A lighter red on a dark background and a darker one on a light background, so that the marks
// stand out in both.
QColor HistoryPlot::failureColour() const
{
    return palette().color(QPalette::Base).lightness() < 128 ? QColor(0xff, 0x70, 0x60) : QColor(0xc0, 0x20, 0x10);
}

// Lines run from 0 to 2. plotArea() measures the same texts that paintEvent() draws, so a change
// here moves the plot's right edge too. Without a source each value is a dash.
QString HistoryPlot::statsText(int line) const
{
    const auto number = [](std::optional<int> count) { return count ? QString::number(*count) : QStringLiteral("—"); };
    const follow::HistorySource::Summary summary = source_ ? source_->summary() : follow::HistorySource::Summary{};
    switch (line) {
    case 0:
        return QStringLiteral("Nejvíce: ") + number(summary.highest);
    case 1:
        return QStringLiteral("Nyní: ") + number(summary.current);
    default:
        return QStringLiteral("Nejméně: ") + number(summary.lowest);
    }
}

// Worked out afresh from the font, the widget's size, the player's name and the summary, so there
// is nothing stored to go stale. In a very small widget the width or height may come out negative;
// zoomAt(), panBy() and timeAt() test the width before dividing by it.
QRectF HistoryPlot::plotArea() const
{
    const QFontMetricsF metrics(font());
    qreal left = metrics.horizontalAdvance(QStringLiteral("00000")) + 8;
    // The player's name stands left of the strip: the axis gives way to it, up to a quarter of
    // the width, beyond which the name is cut.
    if (!player_.isEmpty())
        left = std::max(left, std::min(metrics.horizontalAdvance(player_) + kNameGap + 3, std::floor(width() / 4.0)));
    // The sample text below sets a least width, so the plot doesn't jump sideways as the counts
    // gain digits.
    qreal statsWidth = 0;
    for (int line = 0; line < 3; ++line)
        statsWidth = std::max(statsWidth, metrics.horizontalAdvance(statsText(line)));
    const qreal right = std::max(statsWidth, metrics.horizontalAdvance(QStringLiteral("Nejméně: 0000"))) + 16;
    const qreal top = metrics.height() / 2 + 4;
    qreal bottom = kMarkHeight + 3 + metrics.height() + 4;
    if (!player_.isEmpty())
        bottom += metrics.height() + 6;
    return QRectF(left, top, width() - left - right, height() - top - bottom);
}

// Starts below the time labels by the same sums with which plotArea() sets the room aside; the two
// have to change together. The empty rectangle is how drawSessions() and toolTipAt() tell that
// there is no strip.
QRectF HistoryPlot::sessionsArea() const
{
    if (player_.isEmpty())
        return {};
    const QRectF area = plotArea();
    const QFontMetricsF metrics(font());
    return QRectF(area.left(), area.bottom() + kMarkHeight + 3 + metrics.height() + 4, area.width(), metrics.height());
}

// Not limited to the area: a time outside the view gives a place outside it, which drawSessions()
// cuts to the strip.
qreal HistoryPlot::xOf(qint64 msecs) const
{
    const std::optional<View> shown = view();
    const QRectF area = plotArea();
    if (!shown)
        return area.left();
    return area.left() + area.width() * qreal(msecs - shown->from) / qreal(shown->to - shown->from);
}

// The inverse of xOf(), to the nearest millisecond. With a view of 0 to 60,000 on an area 600 px
// wide that starts at 50, x = 350 gives 30,000. Places beside the area give times outside the
// view.
qint64 HistoryPlot::timeAt(qreal x) const
{
    const std::optional<View> shown = view();
    const QRectF area = plotArea();
    if (!shown || area.width() <= 0)
        return 0;
    return shown->from + static_cast<qint64>(std::llround((x - area.left()) / area.width() * qreal(shown->to - shown->from)));
}

// Pixels grow downwards, so count 0 lies on the bottom edge. With a height of 200 and a top of 50,
// a count of 20 stands 80 px above it. The count may be a fraction, as a mean is.
qreal HistoryPlot::yOf(const QRectF& area, double count, int top)
{
    return area.bottom() - area.height() * count / double(top);
}

void HistoryPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QRectF area = plotArea();

    painter.setPen(colours.color(QPalette::Text));
    const QFontMetricsF metrics(font());
    // Drawn before the test for a view, so that the figures, or their dashes, show even over an
    // empty plot.
    for (int line = 0; line < 3; ++line)
        painter.drawText(QPointF(area.right() + 12, area.top() + metrics.ascent() + line * metrics.lineSpacing()),
                         statsText(line));

    const std::optional<View> shown = view();
    if (!shown || area.width() < 1 || area.height() < 1) {
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("Zatím nic nenačteno"));
        return;
    }
    // One bucket per device pixel column.
    const int columns = std::max(1, static_cast<int>(std::lround(area.width() * devicePixelRatioF())));
    // An area 600 px wide on a screen with a pixel ratio of 2 asks for 1200 buckets. The axis is
    // then scaled to the highest count within the view, not within the whole history.
    const std::vector<follow::HistorySource::Bucket> buckets = source_->counts(shown->from, shown->to, columns);
    int highest = 0;
    for (const auto& bucket : buckets)
        highest = std::max(highest, bucket.highest.value_or(0));
    const int top = roundedTop(highest);

    // The axes come first, so that the curve lies over the grid lines.
    drawCountAxis(painter, top);
    drawTimeAxis(painter, *shown);
    drawCounts(painter, *shown, buckets, top);
    drawSessions(painter, *shown);
}

// The buckets are taken to divide the area evenly, so a place comes from a bucket's index and the
// view isn't needed.
void HistoryPlot::drawCounts(QPainter& painter, const View&, const std::vector<follow::HistorySource::Bucket>& buckets,
                             int top) const
{
    const QRectF area = plotArea();
    const qreal column = area.width() / qreal(buckets.size());
    const auto left = [&](std::size_t c) { return area.left() + column * qreal(c); };
    const QColor line = palette().color(QPalette::Highlight);

    // The band where the count varies within a column, and the mean, one run of columns between
    // gaps at a time: a run's band is one polygon (its highs forward, its lows back) and its mean
    // one polyline from its first column's left edge to its last column's right edge.
    QColor band = line;
    band.setAlphaF(0.35);
    const QPen meanPen(line, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    QPolygonF outline;
    QPolygonF lows;
    QPolygonF means;
    bool varies = false;
    // Draws the run gathered so far and clears it for the next. Gaps next to each other find no
    // points and draw nothing.
    const auto endRun = [&] {
        if (means.isEmpty())
            return;
        // Where the lows equal the highs throughout, the band would have no height.
        if (varies) {
            // Without the turn the outline would jump back to the left edge and cross itself.
            std::reverse(lows.begin(), lows.end());
            outline += lows;
            painter.setPen(Qt::NoPen);
            painter.setBrush(band);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.drawPolygon(outline);
            painter.setRenderHint(QPainter::Antialiasing, true);
        }
        painter.setPen(meanPen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(means);
        outline.clear();
        lows.clear();
        means.clear();
        varies = false;
    };
    for (std::size_t c = 0; c < buckets.size(); ++c) {
        const auto& bucket = buckets[c];
        // No lowest count marks a gap. A bucket that has a lowest is taken to have a highest as
        // well, which is read below without a test.
        if (!bucket.lowest) {
            endRun();
            continue;
        }
        const qreal high = yOf(area, *bucket.highest, top);
        const qreal low = yOf(area, *bucket.lowest, top);
        varies = varies || *bucket.lowest != *bucket.highest;
        // Two points at the same height for each column make the band's edge a staircase, while
        // the mean runs from centre to centre.
        outline << QPointF(left(c), high) << QPointF(left(c + 1), high);
        lows << QPointF(left(c), low) << QPointF(left(c + 1), low);
        const qreal y = yOf(area, bucket.mean, top);
        if (means.isEmpty())
            means << QPointF(left(c), y);
        means << QPointF(left(c) + column / 2, y);
        // Looks one column ahead for the end of the run. Together with the left edge added above,
        // this gives a run of a single column three points and thus a line as wide as the column.
        if (c + 1 == buckets.size() || !buckets[c + 1].lowest)
            means << QPointF(left(c + 1), y);
    }
    // A run that reaches the last column has no gap after it to end it.
    endRun();

    // Each load is allowed 9 px for its dot, so an area 600 px wide shows dots for up to 66 loads
    // and none from 67 on.
    int loads = 0;
    int failedColumns = 0;
    for (const auto& bucket : buckets) {
        loads += bucket.loads;
        failedColumns += bucket.failures > 0 ? 1 : 0;
    }
    // Dots closer than their own size would only thicken the line.
    if (qreal(loads) * kDotRadius * 3 <= area.width()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(line);
        // Loads that share a column share one dot, placed at the last count among them.
        for (std::size_t c = 0; c < buckets.size(); ++c)
            if (buckets[c].loads > 0 && buckets[c].last)
                painter.drawEllipse(QPointF(left(c) + column / 2, yOf(area, *buckets[c].last, top)), kDotRadius, kDotRadius);
    }

    // A triangle for each failure while they can be told apart, else a mark in each column holding one.
    painter.setPen(Qt::NoPen);
    painter.setBrush(failureColour());
    // Counted in columns, because failures in the same column share a triangle: 600 px have room
    // for 66 of them.
    const bool apart = qreal(failedColumns) * kMarkWidth <= area.width();
    const qreal y = area.bottom() + 1;
    if (apart) {
        for (std::size_t c = 0; c < buckets.size(); ++c) {
            if (buckets[c].failures == 0)
                continue;
            const qreal x = left(c) + column / 2;
            painter.drawPolygon(QPolygonF({QPointF(x, y), QPointF(x - kMarkWidth / 2, y + kMarkHeight),
                                           QPointF(x + kMarkWidth / 2, y + kMarkHeight)}));
        }
        return;
    }
    // Neighbouring columns as one mark, on whole pixels, so that no seam shows between them.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Both branches move c themselves, the second past the whole group of failing columns.
    for (std::size_t c = 0; c < buckets.size();) {
        if (buckets[c].failures == 0) {
            ++c;
            continue;
        }
        std::size_t end = c + 1;
        while (end < buckets.size() && buckets[end].failures > 0)
            ++end;
        // Rounded outwards: a group from 10.4 to 12.2 fills the pixels from 10 to 13.
        const qreal from = std::floor(left(c));
        painter.fillRect(QRectF(from, y, std::max<qreal>(std::ceil(left(end)) - from, 1), kMarkHeight), failureColour());
        c = end;
    }
    // drawSessions() goes on with the same painter.
    painter.setRenderHint(QPainter::Antialiasing, true);
}

void HistoryPlot::drawSessions(QPainter& painter, const View& view) const
{
    const QRectF lane = sessionsArea();
    if (lane.isEmpty())
        return;
    painter.fillRect(lane, palette().color(QPalette::AlternateBase));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(lane);
    painter.setPen(Qt::NoPen);
    const QColor bar = palette().color(QPalette::Highlight);
    for (const follow::HistorySource::Session& session : source_->sessions(player_, view.from, view.to)) {
        // A session that began before the view or goes on after it is cut at the strip's edges.
        const qreal from = std::clamp(xOf(session.from), lane.left(), lane.right());
        // A session of a moment still shows.
        const qreal to = std::max(std::clamp(xOf(session.to), lane.left(), lane.right()), from + 1);
        painter.fillRect(QRectF(from, lane.top() + 2, to - from, lane.height() - 4), bar);
    }
    // The bars were drawn without a pen, and text needs one. The name ends just short of the
    // strip, whatever its length.
    painter.setPen(palette().color(QPalette::Text));
    const QFontMetricsF metrics(font());
    const QString name = shownPlayerName();
    painter.drawText(QPointF(lane.left() - kNameGap - metrics.horizontalAdvance(name), lane.top() + metrics.ascent()),
                     name);
}

// Cuts the name to the room plotArea() left for it. When a long name has pushed the left edge to
// its limit of 100 px in a widget 400 px wide, it gets 92 px.
QString HistoryPlot::shownPlayerName() const
{
    if (player_.isEmpty())
        return {};
    const QFontMetricsF metrics(font());
    return metrics.elidedText(player_, Qt::ElideRight, std::max<qreal>(plotArea().left() - kNameGap - 3, 0));
}

void HistoryPlot::drawCountAxis(QPainter& painter, int top) const
{
    const QRectF area = plotArea();
    const QFontMetricsF metrics(font());
    QColor grid = palette().color(QPalette::Text);
    grid.setAlphaF(0.15);
    // A middle mark only where half the top is a whole number: 50 gives 0, 25 and 50, but 5 gives
    // 0 and 5.
    const std::vector<int> marks = top % 2 == 0 ? std::vector{0, top / 2, top} : std::vector{0, top};
    for (int count : marks) {
        const qreal y = yOf(area, count, top);
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setPen(palette().color(QPalette::Text));
        const QString text = QString::number(count);
        painter.drawText(QPointF(area.left() - 5 - metrics.horizontalAdvance(text), y + metrics.ascent() / 2 - 1), text);
    }
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.bottomLeft(), area.topLeft());
}

// The labels are measured in the font they are drawn in and centred under their ticks. They leave
// the height of a failure mark free below the axis.
void HistoryPlot::drawTimeAxis(QPainter& painter, const View& view) const
{
    const QRectF area = plotArea();
    const QFontMetricsF metrics(font());
    painter.setPen(palette().color(QPalette::Text));
    const auto measure = [&](const QString& text) { return metrics.horizontalAdvance(text); };
    for (const TimeTick& tick : timeTicks(view.from, view.to, area.width(), measure)) {
        const qreal x = xOf(tick.time);
        painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 3));
        painter.drawText(QPointF(x - measure(tick.text) / 2, area.bottom() + kMarkHeight + 3 + metrics.ascent()),
                         tick.text);
    }
}

// The strip is tried first. Anywhere else in the widget, even beside the plot, the load nearest in
// time to x is told.
QString HistoryPlot::toolTipAt(QPoint at) const
{
    if (!source_ || !view())
        return {};
    if (const QRectF lane = sessionsArea(); !lane.isEmpty() && lane.contains(at)) {
        // A session of a moment is drawn a pixel wide: as wide to find.
        const qint64 slack = timeAt(at.x() + 1) - timeAt(at.x());
        const qint64 under = timeAt(at.x());
        for (const follow::HistorySource::Session& session : source_->sessions(player_, under - slack, under + slack)) {
            // The overlap is tested here as well, whatever the source returns near the bounds. The
            // first session that passes is the one told.
            if (session.from > under + slack || session.to < under - slack)
                continue;
            const QString from = session.startUnknown ? QStringLiteral("od začátku historie") : QStringLiteral("od ") + timeText(session.from);
            const QString to = session.open ? QStringLiteral("dosud online") : QStringLiteral("do ") + timeText(session.to);
            // The length is that of the whole session, even where the view shows just a part of
            // it.
            return QStringLiteral("%1\n%2 %3 (%4)").arg(player_, from, to, onlineText(session.to - session.from));
        }
        return player_ + QStringLiteral("\noffline");
    }
    const std::optional<follow::HistorySource::Load> nearest = source_->nearestLoad(timeAt(at.x()));
    if (!nearest)
        return {};
    return QStringLiteral("%1\nPočet hráčů: %2").arg(timeText(nearest->time)).arg(nearest->count);
}

// Tooltips are settled here, since their text depends on the place pointed at. Everything else has
// to reach the base class, which calls the wheel, key and mouse handlers below.
bool HistoryPlot::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const QString text = toolTipAt(help->pos()); !text.isEmpty())
            QToolTip::showText(help->globalPos(), text, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// The step is an exponent, so steps multiply: two of 60 narrow the view as much as one of 120, and
// one of -120 widens it by 1.25, which undoes that.
void HistoryPlot::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // A purely sideways movement is left to the parent widget.
    if (delta == 0) {
        event->ignore();
        return;
    }
    // A notch of the wheel narrows the view by a fifth; a touchpad's small steps by as much less.
    zoomAt(event->position().x(), std::pow(0.8, qreal(delta) / 120));
    event->accept();
}

void HistoryPlot::keyPressEvent(QKeyEvent* event)
{
    const QRectF area = plotArea();
    switch (event->key()) {
    // On many keyboards the plus is the shifted equals key, so it works without Shift too.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAt(area.center().x(), 0.8);
        break;
    case Qt::Key_Minus:
        zoomAt(area.center().x(), 1 / 0.8);
        break;
    case Qt::Key_Left:
        // The picture moves right by a tenth of the area, which shows earlier times.
        panBy(area.width() / 10);
        break;
    case Qt::Key_Right:
        panBy(-area.width() / 10);
        break;
    case Qt::Key_Home:
        setRange(Range::Whole);
        break;
    // Keys not used here go on to the base class, so that a surrounding window still gets them.
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Notes the place and the view a drag would start from. The view itself stays untouched until the
// pointer has moved far enough.
void HistoryPlot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !view()) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragFrom_ = event->position();
    dragView_ = *view();
    dragging_ = false;
    setCursor(Qt::ClosedHandCursor);
}

void HistoryPlot::mouseMoveEvent(QMouseEvent* event)
{
    // dragFrom_ is set just while the left button is held after a press on a plot with a view.
    if (!dragFrom_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QRectF area = plotArea();
    if (area.width() <= 0)
        return;
    const qreal dx = event->position().x() - dragFrom_->x();
    // A click that wobbles a pixel leaves a range that follows the history as it is.
    if (!dragging_ && (event->position() - *dragFrom_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Once set, the distance is no longer tested, so the plot also follows the pointer back to
    // where the drag began.
    dragging_ = true;
    // Measured from the view at the press and not from the current one, so rounding doesn't add up
    // over many small moves.
    const auto shift = static_cast<qint64>(std::llround(dx * qreal(dragView_.to - dragView_.from) / area.width()));
    setView({dragView_.from - shift, dragView_.to - shift});
}

// A click without a drag ends here with the range as it was.
void HistoryPlot::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && dragFrom_) {
        dragFrom_.reset();
        unsetCursor();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Qt delivers the second press here instead of to mousePressEvent(), so no new drag begins with
// it, and the release that follows goes to the base class.
void HistoryPlot::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    dragFrom_.reset();
    unsetCursor();
    setRange(Range::Whole);
}
