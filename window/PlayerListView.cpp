#include "PlayerListView.h"

#include <QHeaderView>
#include <QMouseEvent>

PlayerListView::PlayerListView(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true); // keeps a list of many thousand rows cheap to lay out
    setSortingEnabled(false);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectItems);
    setAllColumnsShowFocus(false);
    setEditTriggers(SelectedClicked | EditKeyPressed);
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);

    QHeaderView* headings = header();
    headings->setSectionsClickable(true);
    headings->setSectionsMovable(false);
    headings->setHighlightSections(false);
    headings->setStretchLastSection(false);
    headings->setSortIndicatorShown(false);
    headings->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

bool PlayerListView::isEditing() const
{
    return state() == EditingState;
}

void PlayerListView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTreeView::closeEditor(editor, hint);
    if (!isEditing())
        emit editingEnded();
}

void PlayerListView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (hit.isValid() && hit.column() == 0) {
        QTreeView::mousePressEvent(event);
        return;
    }
    // Outside a first cell: no row is hit, so the selection goes.
    setFocus(Qt::MouseFocusReason);
    if (selectionModel()) {
        selectionModel()->clearSelection();
        if (hit.isValid())
            selectionModel()->setCurrentIndex(hit.siblingAtColumn(0), QItemSelectionModel::NoUpdate);
    }
}

void PlayerListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (hit.isValid() && hit.column() == 0)
        QTreeView::mouseDoubleClickEvent(event);
}

QModelIndex PlayerListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = QTreeView::moveCursor(action, modifiers);
    return next.isValid() ? next.siblingAtColumn(0) : next;
}

void PlayerListView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    viewport()->update(); // the selection shows again
}

void PlayerListView::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update(); // the selection hides
}
