#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

// Whether an X server takes a connection on `display`, a value as DISPLAY
// holds it. Asked before the toolkit starts, since the toolkit aborts on a
// display that doesn't answer.
[[nodiscard]] bool xDisplayAnswers(const QString& display);

// Gives the window the X11 class `id` (WM_CLASS, its instance and class
// parts both), so that a dock matches it with the desktop entry of that id.
// It must run before the window is first shown; on other platforms than X11
// it does nothing, since there the desktop file name is the window's id.
void setX11WindowClass(QWidget& window, const QByteArray& id);
