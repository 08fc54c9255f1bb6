/*
 * Draws text in which an ampersand marks the next character for underlining, using line layouts
 * kept between changes. Setting the text or the width limit, or a change of font, runs the same
 * layout pass: it resolves the marks, splits the result into lines, cuts those too wide and
 * resizes the widget. Painting only draws the kept layouts, so whatever alters the text, font or
 * limit has to run that pass first.
 */
#include "MnemonicLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The view points into the string that was split, so that string has to outlive the line.
struct LaidOutLine {
    QStringView text;
    qsizetype start; // offset in the shown text
};

// Lines break at CR LF, CR or LF.
QList<LaidOutLine> splitLines(QStringView shown)
{
    QList<LaidOutLine> result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i] != u'\r' && shown[i] != u'\n')
            continue;
        result.push_back({shown.mid(start, i - start), start});
        // CR LF is one break: "a\r\nb" gives "a" at 0 and "b" at 3, with no empty line between.
        if (shown[i] == u'\r' && i + 1 < shown.size() && shown[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // What follows the last break is a line too, so an empty text gives one empty line and "a\n"
    // gives "a" and an empty line at 2.
    result.push_back({shown.mid(start), start});
    return result;
}

// One line of the label, with its underlined characters, ready to measure or draw.
std::unique_ptr<QTextLayout> layoutLine(const LaidOutLine& line, const MnemonicLabel::Shown& shown,
                                        const QFont& font)
{
    auto layout = std::make_unique<QTextLayout>(line.text.toString(), font);
    QList<QTextLayout::FormatRange> formats;
    for (const qsizetype position : shown.underlined) {
        if (position < line.start || position >= line.start + line.text.size())
            continue;
        QTextLayout::FormatRange range;
        // Positions count from the start of the whole shown text, ranges from the start of the
        // line: position 4 in a line starting at 3 becomes 1.
        range.start = static_cast<int>(position - line.start);
        range.length = 1;
        range.format.setFontUnderline(true);
        formats.push_back(range);
    }
    layout->setFormats(formats);
    layout->beginLayout();
    // No width is set on the line, so nothing wraps here: breaks come only from splitLines(), and
    // lineAt(0) holds the whole text.
    layout->createLine();
    layout->endLayout();
    return layout;
}

} // namespace

MnemonicLabel::MnemonicLabel(QWidget* parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    layOut();
}

// Defined here because the header only declares QTextLayout, and destroying the unique_ptrs needs
// the complete type.
MnemonicLabel::~MnemonicLabel() = default;

void MnemonicLabel::setMaximumTextWidth(int width)
{
    if (width == maximumTextWidth_)
        return;
    maximumTextWidth_ = width;
    layOut();
    update();
}

void MnemonicLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    layOut();
    // A new text can need the same size as the old one, and then resize() alone brings no repaint.
    update();
}

MnemonicLabel::Shown MnemonicLabel::resolveAmpersands(QStringView text)
{
    // "a&bc&&d" becomes "abc&d" with position 1 underlined.
    Shown shown;
    shown.text.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            shown.text.append(text[i]);
            continue;
        }
        ++i;
        if (i == text.size())
            break; // a lone "&" at the end marks nothing and is not drawn
        // Taken before the character is appended, so the size is the position it is about to get.
        if (text[i] != u'&')
            shown.underlined.push_back(shown.text.size());
        shown.text.append(text[i]);
    }
    return shown;
}

void MnemonicLabel::layOut()
{
    const QFontMetrics metrics(font());
    lineHeight_ = metrics.height();
    lines_.clear();
    elided_ = false;
    if (text_.isEmpty()) {
        // One space wide and one line high, so an empty label still has a size; lines_ stays empty
        // and nothing is painted.
        size_ = {metrics.horizontalAdvance(u' '), lineHeight_};
    } else {
        const Shown shown = resolveAmpersands(text_);
        qreal width = 0;
        elided_ = false;
        for (const LaidOutLine& line : splitLines(shown.text)) {
            lines_.push_back(layoutLine(line, shown, font()));
            if (maximumTextWidth_ > 0 && lines_.back()->lineAt(0).naturalTextWidth() > maximumTextWidth_) {
                // The line as far as it fits, then the ellipsis; marks beyond the cut go with it.
                const QString cut = metrics.elidedText(line.text.toString(), Qt::ElideRight, maximumTextWidth_);
                Shown kept{shown.text, {}};
                // For a line starting at 10 and cut to "abc…", marks up to 12 stay and one at 13
                // goes. Marks of earlier lines pass as well, but layoutLine() skips them.
                for (const qsizetype position : shown.underlined)
                    if (position < line.start + cut.size() - 1) // never the ellipsis
                        kept.underlined.push_back(position);
                lines_.back() = layoutLine({QStringView(cut), line.start}, kept, font());
                elided_ = true;
            }
            width = std::max(width, lines_.back()->lineAt(0).naturalTextWidth());
        }
        // The cut and the layout are measured separately, so a cut line could come out slightly
        // over the limit.
        if (maximumTextWidth_ > 0)
            width = std::min<qreal>(width, maximumTextWidth_);
        size_ = {static_cast<int>(std::ceil(width)), lineHeight_ * static_cast<int>(lines_.size())};
    }
    resize(size_);
}

void MnemonicLabel::paintEvent(QPaintEvent*)
{
    if (lines_.empty())
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    int top = 0;
    for (const std::unique_ptr<QTextLayout>& line : lines_) {
        line->draw(&painter, QPointF(0, top));
        top += lineHeight_;
    }
}

void MnemonicLabel::changeEvent(QEvent* event)
{
    // The kept layouts and the line height belong to the old font.
    if (event->type() == QEvent::FontChange)
        layOut();
    QWidget::changeEvent(event);
}
