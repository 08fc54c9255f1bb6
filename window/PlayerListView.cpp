/*
 * Presents a flat list in a tree view where only the first cell of a row can be selected. Mouse
 * presses and cursor moves are steered to column 0, so the selected index stands for its whole
 * row, and copying collects that row's cells in the order of the headings. The view doesn't sort:
 * it shows the order it was last told through showSortIndicator(). A note, if set, is painted in
 * the free space below the last row.
 */
#include "PlayerListView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

PlayerListView::PlayerListView(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true); // keeps a list of many thousand rows cheap to lay out
    // With this on, the view would sort the model itself at a click on a heading. Clicks on
    // headings are enabled separately below.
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
    // A click on a heading moves the arrow by itself; it goes back to the order the rows are in.
    connect(headings, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        // Setting the indicator back emits this signal again; by then both values match, which
        // ends the recursion.
        if (column != sortColumn_ || order != sortOrder_)
            header()->setSortIndicator(sortColumn_, sortOrder_);
    });
}

void PlayerListView::showSortIndicator(int column, Qt::SortOrder order)
{
    // Both members are stored before the header is told, because its signal runs the handler set
    // up in the constructor, which would otherwise put the old order back.
    sortColumn_ = column;
    sortOrder_ = order;
    header()->setSortIndicator(column, order);
    // A negative column means no order to show, so the arrow is hidden.
    header()->setSortIndicatorShown(column >= 0);
}

bool PlayerListView::isEditing() const
{
    return state() == EditingState;
}

QString PlayerListView::selectedRowText() const
{
    if (!selectionModel() || !selectionModel()->hasSelection())
        return {};
    // Single selection of items leaves at most one index here, and the check above makes sure
    // there is one.
    const QModelIndex selected = selectionModel()->selectedIndexes().front();
    QStringList cells;
    const QHeaderView* headings = header();
    // Goes by position on screen; logicalIndex() turns that into the model's column.
    for (int shown = 0; shown < headings->count(); ++shown)
        cells.push_back(selected.siblingAtColumn(headings->logicalIndex(shown)).data(Qt::DisplayRole).toString());
    return tabSeparated(cells);
}

void PlayerListView::copySelectedRow()
{
    // Without a selection the clipboard keeps what it holds.
    if (selectionModel() && selectionModel()->hasSelection())
        QGuiApplication::clipboard()->setText(selectedRowText());
}

QString PlayerListView::tabSeparated(const QStringList& cells)
{
    // CR LF comes first in the pattern, so the pair becomes one space, not two. With tabs and
    // breaks gone from the cells, a copied row stays on one line and each tab in it separates two
    // columns.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\t\\n\\r\\v\\f\\x{2028}\\x{2029}]"));
    QStringList fields;
    fields.reserve(cells.size());
    for (const QString& cell : cells)
        fields.push_back(QString(cell).replace(breaks, QStringLiteral(" ")));
    return fields.join(u'\t');
}

void PlayerListView::keyPressEvent(QKeyEvent* event)
{
    // The view's own copy takes only the current cell.
    if (event == QKeySequence::Copy) {
        copySelectedRow();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void PlayerListView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTreeView::closeEditor(editor, hint);
    // Asked after the base class has run, since a hint such as EditNextItem can make it open
    // another editor at once; the signal then waits until that one closes.
    if (!isEditing())
        emit editingEnded();
}

void PlayerListView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex hit = indexAt(event->position().toPoint());
    // Only a press on a first cell reaches the base class, which handles selecting and starting an
    // edit.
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
    // A double click elsewhere is dropped, so the base class emits no doubleClicked() for it.
    if (hit.isValid() && hit.column() == 0)
        QTreeView::mouseDoubleClickEvent(event);
}

QModelIndex PlayerListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = QTreeView::moveCursor(action, modifiers);
    // A move sideways can end in another column, so the result is brought back to the first cell
    // of its row. An invalid index is passed on as it is.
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

void PlayerListView::setNote(const QString& note)
{
    if (note == note_)
        return;
    note_ = note;
    viewport()->update();
}

QRect PlayerListView::noteArea() const
{
    constexpr int kMargin = 4;
    // Without a model or rows the note may start at the top.
    int top = 0;
    if (model() && model()->rowCount(rootIndex()) > 0) {
        const QModelIndex last = model()->index(model()->rowCount(rootIndex()) - 1, 0, rootIndex());
        const QRect row = visualRect(last);
        // Scrolled so far that the last row is below the viewport: no free area.
        top = row.isValid() ? row.bottom() + 1 : viewport()->height();
    }
    // In a viewport of 200 by 100 whose last row ends at y = 59, top is 60 and the area runs from
    // 4 to 195 across and from 64 to 95 down.
    const QRect area = viewport()->rect().adjusted(kMargin, top + kMargin, -kMargin, -kMargin);
    // Too little space makes the rectangle invalid; a null one is returned instead, and
    // paintEvent() then draws no note.
    return area.isValid() ? area : QRect();
}

void PlayerListView::paintEvent(QPaintEvent* event)
{
    // The rows come first: the base class has finished with its own painter on the viewport before
    // a second one is opened, and the note lands on top of the background.
    QTreeView::paintEvent(event);
    if (note_.isEmpty())
        return;
    const QRect area = noteArea();
    if (area.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, note_);
}
