/*
 * Moves a window's top-left corner into a screen's free area, each axis on its own, and finds that
 * area for a point.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

[[nodiscard]] int fitAlong(int start, int length, int areaStart, int areaLength)
{
    if (length > areaLength)
        return areaStart;
    // The test above keeps the upper bound from falling below the lower, which std::clamp
    // requires. Start 900, length 300 in 0 to 1000 gives 700.
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

} // namespace

QPoint fitIntoScreen(QRect window, QRect available)
{
    if (available.isEmpty())
        return window.topLeft();
    return {fitAlong(window.x(), window.width(), available.x(), available.width()),
            fitAlong(window.y(), window.height(), available.y(), available.height())};
}

QRect availableScreenAreaAt(QPoint position)
{
    const QScreen* screen = QGuiApplication::screenAt(position);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}
