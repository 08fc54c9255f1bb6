#include "HistoryPlot.h"

#include "SessionHistory.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int kMarkHeight = 7;  // a failure's triangle below the axis
constexpr qreal kDotRadius = 3;
// A lone point gets half a minute of axis on each side.
constexpr qint64 kLoneSpan = 60'000;

// Steps of the time axis, in seconds; the first whose labels don't crowd each other is taken.
constexpr std::array<qint64, 19> kTimeSteps = {1,    2,    5,     10,    15,    30,    60,    120,   300,  600,
                                               900,  1800, 3600,  7200,  10800, 21600, 43200, 86400, 172800};

// The highest count rounded up to 1, 2 or 5 times a power of ten, so the axis reads in round numbers.
int roundedTop(int highest)
{
    if (highest <= 1)
        return 1;
    for (long long power = 1;; power *= 10)
        for (long long step : {1LL, 2LL, 5LL})
            if (step * power >= highest)
                return static_cast<int>(std::min<long long>(step * power, std::numeric_limits<int>::max()));
}

QString timeText(const QDateTime& time, bool withDate, bool withSeconds)
{
    const QDateTime local = time.toLocalTime();
    QString format = withSeconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    if (withDate)
        format.prepend(QStringLiteral("d. M. "));
    return local.toString(format);
}

} // namespace

HistoryPlot::HistoryPlot(QWidget* parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void HistoryPlot::setHistory(const follow::SessionHistory* history)
{
    history_ = history;
    update();
}

QSize HistoryPlot::sizeHint() const
{
    return {480, 200};
}

QSize HistoryPlot::minimumSizeHint() const
{
    return {240, 120};
}

QColor HistoryPlot::failureColour() const
{
    return palette().color(QPalette::Base).lightness() < 128 ? QColor(0xff, 0x70, 0x60) : QColor(0xc0, 0x20, 0x10);
}

QString HistoryPlot::statsText(int line) const
{
    const auto number = [](std::optional<int> count) { return count ? QString::number(*count) : QStringLiteral("—"); };
    switch (line) {
    case 0:
        return QStringLiteral("Nejvíce: ") + number(history_ ? history_->highest() : std::nullopt);
    case 1:
        return QStringLiteral("Nyní: ") + number(history_ ? history_->current() : std::nullopt);
    default:
        return QStringLiteral("Nejméně: ") + number(history_ ? history_->lowest() : std::nullopt);
    }
}

QRectF HistoryPlot::plotArea() const
{
    const QFontMetricsF metrics(font());
    const qreal left = metrics.horizontalAdvance(QStringLiteral("00000")) + 8;
    qreal statsWidth = 0;
    for (int line = 0; line < 3; ++line)
        statsWidth = std::max(statsWidth, metrics.horizontalAdvance(statsText(line)));
    const qreal right = std::max(statsWidth, metrics.horizontalAdvance(QStringLiteral("Nejméně: 0000"))) + 16;
    const qreal top = metrics.height() / 2 + 4;
    const qreal bottom = kMarkHeight + 3 + metrics.height() + 4;
    return QRectF(left, top, width() - left - right, height() - top - bottom);
}

std::optional<HistoryPlot::Scale> HistoryPlot::scale() const
{
    if (!history_ || history_->empty())
        return std::nullopt;
    Scale scale;
    scale.from = std::numeric_limits<qint64>::max();
    scale.to = std::numeric_limits<qint64>::min();
    // The points come in the order loaded; a roster's time can go back (a file copied over it).
    for (const follow::SessionHistory::Point& point : history_->points()) {
        scale.from = std::min(scale.from, point.time.toMSecsSinceEpoch());
        scale.to = std::max(scale.to, point.time.toMSecsSinceEpoch());
    }
    if (scale.from == scale.to) {
        scale.from -= kLoneSpan / 2;
        scale.to += kLoneSpan / 2;
    }
    scale.top = roundedTop(history_->highest().value_or(1));
    return scale;
}

QPointF HistoryPlot::place(const Scale& scale, qint64 msecs, int count) const
{
    const QRectF area = plotArea();
    const qreal x = area.left() + area.width() * qreal(msecs - scale.from) / qreal(scale.to - scale.from);
    const qreal y = area.bottom() - area.height() * qreal(count) / qreal(scale.top);
    return {x, y};
}

void HistoryPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QRectF area = plotArea();

    painter.setPen(colours.color(QPalette::Text));
    const QFontMetricsF metrics(font());
    for (int line = 0; line < 3; ++line)
        painter.drawText(QPointF(area.right() + 12, area.top() + metrics.ascent() + line * metrics.lineSpacing()),
                         statsText(line));

    const std::optional<Scale> scale = this->scale();
    if (!scale) {
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("Zatím nic nenačteno"));
        return;
    }
    drawCountAxis(painter, *scale);
    drawTimeAxis(painter, *scale);

    // The count holds from one load to the next: a step line, dots at the loads.
    std::vector<std::pair<qint64, int>> counted;
    for (const follow::SessionHistory::Point& point : history_->points())
        if (point.count)
            counted.emplace_back(point.time.toMSecsSinceEpoch(), *point.count);
    std::stable_sort(counted.begin(), counted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const QColor line = colours.color(QPalette::Highlight);
    if (!counted.empty()) {
        QPainterPath steps(place(*scale, counted.front().first, counted.front().second));
        for (std::size_t i = 1; i < counted.size(); ++i) {
            const QPointF next = place(*scale, counted[i].first, counted[i].second);
            steps.lineTo(next.x(), steps.currentPosition().y());
            steps.lineTo(next);
        }
        painter.setPen(QPen(line, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(steps);
        // Dots closer than their own size would only thicken the line.
        if (qreal(counted.size()) * kDotRadius * 3 <= area.width()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(line);
            for (const auto& [msecs, count] : counted)
                painter.drawEllipse(place(*scale, msecs, count), kDotRadius, kDotRadius);
        }
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(failureColour());
    for (const follow::SessionHistory::Point& point : history_->points()) {
        if (point.count)
            continue;
        const qreal x = place(*scale, point.time.toMSecsSinceEpoch(), 0).x();
        const qreal y = area.bottom() + 1;
        painter.drawPolygon(QPolygonF({QPointF(x, y), QPointF(x - 4.5, y + kMarkHeight), QPointF(x + 4.5, y + kMarkHeight)}));
    }
}

void HistoryPlot::drawCountAxis(QPainter& painter, const Scale& scale) const
{
    const QRectF area = plotArea();
    const QFontMetricsF metrics(font());
    QColor grid = palette().color(QPalette::Text);
    grid.setAlphaF(0.15);
    const std::vector<int> marks = scale.top % 2 == 0 ? std::vector{0, scale.top / 2, scale.top} : std::vector{0, scale.top};
    for (int count : marks) {
        const qreal y = place(scale, scale.from, count).y();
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

void HistoryPlot::drawTimeAxis(QPainter& painter, const Scale& scale) const
{
    const QRectF area = plotArea();
    const QFontMetricsF metrics(font());
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(scale.from);
    const QDateTime last = QDateTime::fromMSecsSinceEpoch(scale.to);
    const bool withDate = first.toLocalTime().date() != last.toLocalTime().date();
    const qreal labelWidth = metrics.horizontalAdvance(timeText(first, withDate, true)) + 16;
    const qreal spanSeconds = qreal(scale.to - scale.from) / 1000;
    const qint64 most = std::max<qint64>(1, static_cast<qint64>(area.width() / labelWidth));
    qint64 step = kTimeSteps.back();
    for (qint64 candidate : kTimeSteps)
        if (spanSeconds / qreal(candidate) <= qreal(most)) {
            step = candidate;
            break;
        }
    const bool withSeconds = step < 60;
    // Ticks at round local times: the offset from UTC shifts the grid to the clock on the wall.
    const qint64 offset = first.toLocalTime().offsetFromUtc();
    const qint64 firstLocal = (scale.from + 999) / 1000 + offset;
    qint64 tick = (firstLocal + step - 1) / step * step - offset;
    painter.setPen(palette().color(QPalette::Text));
    for (; tick * 1000 <= scale.to; tick += step) {
        const qreal x = place(scale, tick * 1000, 0).x();
        painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 3));
        const QString text = timeText(QDateTime::fromSecsSinceEpoch(tick), withDate, withSeconds);
        painter.drawText(QPointF(x - metrics.horizontalAdvance(text) / 2, area.bottom() + kMarkHeight + 3 + metrics.ascent()), text);
    }
}

QString HistoryPlot::toolTipAt(QPoint at) const
{
    const std::optional<Scale> scale = this->scale();
    if (!scale)
        return {};
    const follow::SessionHistory::Point* nearest = nullptr;
    qreal distance = std::numeric_limits<qreal>::max();
    for (const follow::SessionHistory::Point& point : history_->points()) {
        if (!point.count)
            continue;
        const qreal across = std::abs(place(*scale, point.time.toMSecsSinceEpoch(), 0).x() - at.x());
        if (across < distance) {
            distance = across;
            nearest = &point;
        }
    }
    if (!nearest)
        return {};
    return QStringLiteral("%1\nPočet hráčů: %2").arg(timeText(nearest->time, true, true)).arg(*nearest->count);
}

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
