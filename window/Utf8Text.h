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

// No label or cell is ever wide enough to show more of a text than this; laying out a hostile
// roster's megabytes of one value would hold the window up for seconds at every paint, and a
// label that long is wider than a widget can be.
inline constexpr qsizetype kShownLength = 4096;

// `text` as the window shows it: cut at kShownLength, with an ellipsis where it was cut.
[[nodiscard]] inline QString clippedForDisplay(QString text)
{
    if (text.size() <= kShownLength)
        return text;
    qsizetype cut = kShownLength;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    text.truncate(cut);
    text += QChar(0x2026);
    return text;
}
