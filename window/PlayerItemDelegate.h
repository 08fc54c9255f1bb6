#pragma once

#include <QList>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <optional>

class PictureList;

namespace follow {
class WatchList;
}

// Paints a player row's cells: the first starts with the race picture, then
// the class picture, then the name, after a bell when the player is watched.
// A cell shows as selected only while the list has the focus. A cell too
// narrow for its text shows the whole text as its tooltip.
class PlayerItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    PlayerItemDelegate(const PictureList& racePictures, const PictureList& classPictures, QObject* parent);

    // The players whose rows carry the bell; the owner keeps the list alive while it is set.
    // While any row of `rows` is watched, every name makes room for the bell, so that the names
    // stay aligned.
    void setWatchList(const follow::WatchList* watched);
    // The rows the view shows, in any order (the unsorted model is the cheapest to look through);
    // their changes may bring a watched name or take the last one away.
    void followRows(const QAbstractItemModel* rows);
    // The watch list gained or lost a name.
    void watchListChanged();

    // Where the two pictures and the text go within a first cell; a watched name moves over
    // for the bell.
    [[nodiscard]] static QRect racePictureRect(const QRect& cell);
    [[nodiscard]] static QRect classPictureRect(const QRect& cell);
    [[nodiscard]] static QRect textRect(const QRect& cell);
    [[nodiscard]] static QRect watchMarkRect(const QRect& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    // The cell's text when the cell cuts it short, otherwise nothing.
    [[nodiscard]] QString cutOffText(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    [[nodiscard]] static QList<QPixmap> pixmaps(const PictureList& pictures);
    [[nodiscard]] static const QPixmap* pick(const QList<QPixmap>& pixmaps, qint64 number);
    [[nodiscard]] bool isWatched(const QModelIndex& index) const;
    [[nodiscard]] QRect nameRect(const QRect& cell) const;
    // Whether any row shows a watched name, worked out once after each change.
    [[nodiscard]] bool makesRoomForTheMark() const;

    QList<QPixmap> race_;
    QList<QPixmap> class_;
    const follow::WatchList* watched_ = nullptr;
    const QAbstractItemModel* rows_ = nullptr;
    mutable std::optional<bool> roomForTheMark_;
};
