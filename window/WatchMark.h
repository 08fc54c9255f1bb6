#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The small bell beside a watched player's name, drawn as a path so that it is sharp at any scale.
namespace watchmark {

inline constexpr int kSize = 10;

// Its fill: a warm yellow that reads on a light list and on a dark one.
[[nodiscard]] QColor colour();

// Draws the bell centred in `box`.
void draw(QPainter& painter, const QRectF& box);

} // namespace watchmark
