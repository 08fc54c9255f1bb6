/*
 * Paints the name cell of a player row as two pictures, an optional mark and the text, and leaves
 * the other columns to the base class apart from their selected state. The rectangles build on
 * each other: the text starts after both picture slots, and the name also after the mark once some
 * row is watched. Painting, size hints and editor placement share that offset. Finding out whether
 * a row is watched means searching the rows, so the answer is cached until the watch list or the
 * followed rows change.
 */
#include "PlayerItemDelegate.h"

#include "PictureList.h"
#include "PlayerListModel.h"
#include "WatchList.h"
#include "WatchMark.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr int kLeading = 2; // space before the race picture
constexpr int kGap = 2;     // space between the class picture and the name

QRect pictureSlot(const QRect& cell, int slot)
{
    // Centred in the height of the cell; the slots lie side by side, so slot 1 starts one picture
    // width to the right of slot 0.
    const int top = cell.top() + (cell.height() - PictureList::kSize) / 2;
    return {cell.left() + kLeading + slot * PictureList::kSize, top, PictureList::kSize, PictureList::kSize};
}

} // namespace

// The pictures are fetched once, here, and the two lists aren't referred to afterwards.
PlayerItemDelegate::PlayerItemDelegate(const PictureList& racePictures, const PictureList& classPictures,
                                       QObject* parent)
    : QStyledItemDelegate(parent), race_(pixmaps(racePictures)), class_(pixmaps(classPictures))
{
}

QList<QPixmap> PlayerItemDelegate::pixmaps(const PictureList& pictures)
{
    QList<QPixmap> result;
    // Null pixmaps are kept as well, so that a picture's number stays its position in the result;
    // pick() sorts them out.
    for (int i = 0; i < pictures.count(); ++i)
        result.push_back(pictures.pixmap(i));
    return result;
}

const QPixmap* PlayerItemDelegate::pick(const QList<QPixmap>& pixmaps, qint64 number)
{
    // A number outside the list, however large, selects no picture.
    if (number < 0 || number >= pixmaps.size() || pixmaps[number].isNull())
        return nullptr;
    // Points into the list passed in, so it holds only while that list lives unchanged. paint()
    // passes the members, not a temporary.
    return &pixmaps[number];
}

QRect PlayerItemDelegate::racePictureRect(const QRect& cell)
{
    return pictureSlot(cell, 0);
}

QRect PlayerItemDelegate::classPictureRect(const QRect& cell)
{
    return pictureSlot(cell, 1);
}

QRect PlayerItemDelegate::textRect(const QRect& cell)
{
    return cell.adjusted(kLeading + 2 * PictureList::kSize + kGap, 0, 0, 0);
}

QRect PlayerItemDelegate::watchMarkRect(const QRect& cell)
{
    const QRect text = textRect(cell);
    return {text.left() + 1, cell.top() + (cell.height() - watchmark::kSize) / 2, watchmark::kSize, watchmark::kSize};
}

void PlayerItemDelegate::setWatchList(const follow::WatchList* watched)
{
    watched_ = watched;
    roomForTheMark_.reset();
}

void PlayerItemDelegate::watchListChanged()
{
    // The delegate holds only a pointer and can't notice an edit of the list, so whoever changes
    // it has to call this. Only the cached answer is dropped; no repaint is asked for here.
    roomForTheMark_.reset();
}

void PlayerItemDelegate::followRows(const QAbstractItemModel* rows)
{
    // Otherwise the end of a model followed earlier would set rows_ to null while a new one is in
    // use.
    if (rows_)
        disconnect(rows_, nullptr, this, nullptr);
    rows_ = rows;
    roomForTheMark_.reset();
    if (!rows_)
        return;
    // Only changes that can add, remove or rename a player matter. A new order of the rows leaves
    // the answer as it is.
    const auto forget = [this] { roomForTheMark_.reset(); };
    connect(rows_, &QAbstractItemModel::modelReset, this, forget);
    connect(rows_, &QAbstractItemModel::rowsInserted, this, forget);
    connect(rows_, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(rows_, &QAbstractItemModel::dataChanged, this, forget); // a name edited in place
    // The model isn't owned here. With rows_ null, makesRoomForTheMark() answers false instead of
    // reading a model that is gone.
    connect(rows_, &QObject::destroyed, this, [this] {
        rows_ = nullptr;
        roomForTheMark_.reset();
    });
}

bool PlayerItemDelegate::makesRoomForTheMark() const
{
    if (!watched_ || watched_->empty() || !rows_)
        return false;
    // An unset value means not yet searched; false is an answer, and it is kept like true.
    if (!roomForTheMark_) {
        // Once per change of the rows or the list, not per paint: a roster can hold a million rows.
        bool any = false;
        // Stops at the first watched name, so the full length is walked only when no name or just
        // the last one matches.
        for (int row = 0; row < rows_->rowCount() && !any; ++row)
            any = watched_->contains(rows_->index(row, PlayerListModel::Name).data(Qt::EditRole).toString());
        roomForTheMark_ = any;
    }
    return *roomForTheMark_;
}

bool PlayerItemDelegate::isWatched(const QModelIndex& index) const
{
    // Uses the same role as the search in makesRoomForTheMark(), so the two agree. The model
    // passes its display text through clippedForDisplay(), which could keep a long name from
    // matching.
    return watched_ && index.column() == PlayerListModel::Name &&
           watched_->contains(index.data(Qt::EditRole).toString());
}

QRect PlayerItemDelegate::nameRect(const QRect& cell) const
{
    if (!makesRoomForTheMark())
        return textRect(cell);
    // The mark starts 1 pixel into the text rectangle, so an offset of its size plus 2 leaves one
    // free pixel on either side of it.
    return textRect(cell).adjusted(watchmark::kSize + 2, 0, 0, 0);
}

void PlayerItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell(option);
    // Works on a copy, as the option is const. An option without a widget counts as unfocused.
    if (!option.widget || !option.widget->hasFocus())
        cell.state &= ~QStyle::State_Selected;
    if (index.column() != PlayerListModel::Name) {
        QStyledItemDelegate::paint(painter, cell, index);
        return;
    }

    // The model gives -1 for a row without a picture, and pick() turns that into null.
    if (const QPixmap* race = pick(race_, index.data(PlayerListModel::RacePictureRole).toLongLong()))
        painter->drawPixmap(racePictureRect(option.rect), *race);
    if (const QPixmap* cls = pick(class_, index.data(PlayerListModel::ClassPictureRole).toLongLong()))
        painter->drawPixmap(classPictureRect(option.rect), *cls);
    if (isWatched(index))
        watchmark::draw(*painter, watchMarkRect(option.rect));
    // The base class gets only what is left of the cell, so its text and selection highlight stay
    // off the pictures and the mark.
    cell.rect = nameRect(option.rect);
    QStyledItemDelegate::paint(painter, cell, index);
}

QSize PlayerItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // At least one pixel higher than a picture, even with a small font.
    size.setHeight(std::max(size.height(), PictureList::kSize + 1));
    // In a cell at x = 0, the left edge of the name is the width taken before it: 4 pixels and two
    // picture widths, plus watchmark::kSize + 2 when the mark needs room.
    if (index.column() == PlayerListModel::Name)
        size.rwidth() += nameRect(QRect(0, 0, 0, 0)).left();
    return size;
}

void PlayerItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    QStyleOptionViewItem cell(option);
    // The editor covers only the name, so the pictures stay visible during an edit.
    if (index.column() == PlayerListModel::Name)
        cell.rect = nameRect(option.rect);
    QStyledItemDelegate::updateEditorGeometry(editor, cell, index);
}

QString PlayerItemDelegate::cutOffText(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell(option);
    if (index.column() == PlayerListModel::Name)
        cell.rect = textRect(option.rect);
    initStyleOption(&cell, index); // the row's own font, bold for a player who joined
    if (cell.text.isEmpty())
        return {};
    // Measured as the style draws it: its text rectangle less the focus frame's margin on each side.
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    // With a focus frame margin of 2, margin is 3 and the room is the text rectangle's width less
    // 6.
    const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, option.widget).width() - 2 * margin;
    // elidedText() returns the text unchanged when it fits, so equality means nothing was cut.
    if (cell.fontMetrics.elidedText(cell.text, cell.textElideMode, room) == cell.text)
        return {};
    return cell.text;
}

bool PlayerItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // An empty text takes down a tooltip that another cell left up.
    const QString whole = cutOffText(option, index);
    // The rectangle ties the tooltip to this cell: it goes when the pointer leaves it.
    QToolTip::showText(event->globalPos(), whole, view->viewport(), option.rect);
    event->setAccepted(!whole.isEmpty());
    return true;
}
