#pragma once

#include <QPoint>
#include <QRect>

// Where a window opens so that it can be reached: `window` keeps its place
// when it lies inside `available`; otherwise it moves along each edge that
// reaches past the area just as far as brings it inside. Along a side where
// it is larger than the area it starts at the area's edge, so that its
// top-left corner (caption, first controls) stays on the screen. An empty
// area leaves the window where it is.
[[nodiscard]] QPoint fitIntoScreen(QRect window, QRect available);

// The area free for windows (without panels and docks) on the screen that
// holds `position`, or on the primary screen when none does.
[[nodiscard]] QRect availableScreenAreaAt(QPoint position);
