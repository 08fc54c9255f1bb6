#pragma once

#include <QTreeView>

// The player list: a flat, report-style list of rows in the order added.
// Selection, focus and in-place editing belong to a row's first cell; a click
// on any other cell is a click on empty space.
class PlayerListView : public QTreeView {
    Q_OBJECT

public:
    explicit PlayerListView(QWidget* parent = nullptr);

    // Whether a name is being edited in place.
    [[nodiscard]] bool isEditing() const;

    // The sort arrow on the heading of `column`, or on none (-1). The headings are pressable but
    // sort nothing: a click on one moves neither the rows nor the arrow.
    void showSortIndicator(int column, Qt::SortOrder order);

    // The selected row as one line of text: its cells in the order shown, separated by tabs.
    [[nodiscard]] QString selectedRowText() const;
    // Puts the selected row's line on the clipboard; without a selection the clipboard stays.
    void copySelectedRow();
    // Cells joined by tabs; a tab or line break inside a cell becomes a space, so that the
    // line keeps one field per column.
    [[nodiscard]] static QString tabSeparated(const QStringList& cells);

    // A line in grey in the list's free area, below the last row: why the last load failed. It
    // stays until it is set again (empty: none).
    void setNote(const QString& note);
    [[nodiscard]] const QString& note() const { return note_; }
    // Where the note is drawn, in the viewport's coordinates: the free area below the rows, less
    // a margin; empty when the rows fill the viewport.
    [[nodiscard]] QRect noteArea() const;

signals:
    // The in-place editor has closed, committed or not.
    void editingEnded();

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    [[nodiscard]] QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QString note_;
};
