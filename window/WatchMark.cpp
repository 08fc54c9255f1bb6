/*
 * Draws a bell as one vector path, laid out on a grid of kSize units and scaled to the largest
 * square centred in the box. The painter's state is restored afterwards.
 */
#include "WatchMark.h"

#include <QPainter>
#include <QPainterPath>

namespace watchmark {

QColor colour()
{
    return {0xe8, 0xa8, 0x10};
}

void draw(QPainter& painter, const QRectF& box)
{
    const qreal side = std::min(box.width(), box.height());
    const QPointF origin = box.center() - QPointF(side / 2, side / 2);
    const auto p = [&](qreal x, qreal y) { return origin + QPointF(x * side / kSize, y * side / kSize); };

    QPainterPath bell(p(5, 0.8));
    bell.cubicTo(p(2.4, 0.8), p(2.2, 3.4), p(2.2, 5.6));
    bell.lineTo(p(1, 7.8));
    bell.lineTo(p(9, 7.8));
    bell.lineTo(p(7.8, 5.6));
    bell.cubicTo(p(7.8, 3.4), p(7.6, 0.8), p(5, 0.8));
    bell.closeSubpath();
    // The radii bypass p, so they are scaled here; the ellipse ends at 8.7 + 1.1 = 9.8 of 10.
    bell.addEllipse(p(5, 8.7), 1.2 * side / kSize, 1.1 * side / kSize);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour().darker(170), 0.8 * side / kSize));
    painter.setBrush(colour());
    painter.drawPath(bell);
    painter.restore();
}

} // namespace watchmark
