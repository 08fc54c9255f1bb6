#pragma once

#include <QList>
#include <QPixmap>
#include <QStyledItemDelegate>

class PictureList;

// Paints a player row's cells: the first starts with the race picture, then
// the class picture, then the name. A cell shows as selected only while the
// list has the focus. A cell too narrow for its text shows the whole text as
// its tooltip.
class PlayerItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    PlayerItemDelegate(const PictureList& racePictures, const PictureList& classPictures, QObject* parent);

    // Where the two pictures and the text go within a first cell.
    [[nodiscard]] static QRect racePictureRect(const QRect& cell);
    [[nodiscard]] static QRect classPictureRect(const QRect& cell);
    [[nodiscard]] static QRect textRect(const QRect& cell);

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

    QList<QPixmap> race_;
    QList<QPixmap> class_;
};
