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

signals:
    // The in-place editor has closed, committed or not.
    void editingEnded();

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    [[nodiscard]] QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
