#include "HistoryOnlineLabel.h"

#include <QPainter>
#include <QStyle>

namespace {

const QString kPrefix = QStringLiteral("celkem online: ");

} // namespace

HistoryOnlineLabel::HistoryOnlineLabel(QWidget* parent) : QLabel(parent)
{
    // Its width is what the row can spare; the height is a line's.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void HistoryOnlineLabel::setTotal(const QString& total)
{
    total_ = total;
    setText(total.isEmpty() ? QString() : kPrefix + total);
    updateToolTip();
}

QString HistoryOnlineLabel::shownText() const
{
    if (total_.isEmpty())
        return {};
    const QFontMetrics metrics(font());
    const int room = contentsRect().width();
    if (metrics.horizontalAdvance(text()) <= room)
        return text();
    return metrics.elidedText(total_, Qt::ElideRight, room);
}

QSize HistoryOnlineLabel::minimumSizeHint() const
{
    // Room for the ellipsis alone: the rest is given only where the row has it to spare.
    const QSize whole = QLabel::minimumSizeHint();
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + contentsMargins().left() + contentsMargins().right(),
            whole.height()};
}

void HistoryOnlineLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                          shownText(), foregroundRole());
}

void HistoryOnlineLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void HistoryOnlineLabel::updateToolTip()
{
    setToolTip(!text().isEmpty() && shownText() != text() ? text() : QString());
}
