#pragma once

#include <QByteArray>
#include <QString>

class QWidget;
struct xcb_connection_t;

// A connection to an X display, made before the toolkit starts to learn
// whether the server takes it at all (the toolkit aborts on a display that
// doesn't answer). Keep it until the toolkit has connected: an X server whose
// last client leaves resets itself and refuses connections meanwhile, and on
// a bare virtual screen this connection is the only client.
class X11Display {
public:
    // `name` as DISPLAY holds it.
    explicit X11Display(const QString& name);
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    [[nodiscard]] bool answers() const;

private:
    xcb_connection_t* connection_;
};

// Gives the window the X11 class `id` (WM_CLASS, its instance and class
// parts both), so that a dock matches it with the desktop entry of that id.
// It must run before the window is first shown; on other platforms than X11
// it does nothing, since there the desktop file name is the window's id.
void setX11WindowClass(QWidget& window, const QByteArray& id);
