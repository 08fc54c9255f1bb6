#pragma once

#include <QByteArrayView>
#include <QString>

#include <string_view>

// The load hands the window its texts as UTF-8 in string_views.
[[nodiscard]] inline QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

[[nodiscard]] inline QByteArrayView utf8Bytes(std::string_view text)
{
    return {text.data(), static_cast<qsizetype>(text.size())};
}
