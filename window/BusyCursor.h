#pragma once

#include <QCursor>
#include <QGuiApplication>

// The busy cursor over the program's windows for as long as it lives: a fetch running on the
// event loop while the window stays usable, or a file read and shown.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor)); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};
