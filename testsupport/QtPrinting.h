#pragma once

#include <QString>

#include <ostream>

// gtest prints a QString as its 16-bit units; a failing comparison should show the text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
