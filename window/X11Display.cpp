#include "X11Display.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

// xcb_connect never gives null: a failed connection is an object that says
// so, and is freed as a good one is.
X11Display::X11Display(const QString& name) : connection_(xcb_connect(name.toLocal8Bit().constData(), nullptr)) {}

X11Display::~X11Display()
{
    xcb_disconnect(connection_);
}

bool X11Display::answers() const
{
    return xcb_connection_has_error(connection_) == 0;
}

void setX11WindowClass(QWidget& window, const QByteArray& id)
{
    // The offscreen platform answers for X11 too, with no connection behind it.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // The toolkit writes its own class when it makes the native window, so that must exist first.
    const auto native = static_cast<xcb_window_t>(window.winId());
    // Instance and class, each ended by a NUL.
    const QByteArray value = id + '\0' + id + '\0';
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, native, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(value.size()), value.constData());
    xcb_flush(x11->connection());
}
