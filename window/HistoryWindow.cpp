#include "HistoryWindow.h"

#include "HistoryEventModel.h"
#include "HistoryPlot.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

HistoryWindow::HistoryWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(QStringLiteral("Vardello — historie"));
    resize(560, 480);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    plot_ = new HistoryPlot(splitter);
    plot_->setObjectName(QStringLiteral("plot"));
    model_ = new HistoryEventModel(this);
    model_->setObjectName(QStringLiteral("model"));
    events_ = new QTreeView(splitter);
    events_->setObjectName(QStringLiteral("events"));
    events_->setModel(model_);
    events_->setRootIsDecorated(false);
    events_->setUniformRowHeights(true);
    events_->setAlternatingRowColors(true);
    events_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    events_->setSelectionBehavior(QAbstractItemView::SelectRows);
    events_->header()->setStretchLastSection(true);
    events_->setColumnWidth(HistoryEventModel::Time, events_->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 24);
    events_->setColumnWidth(HistoryEventModel::Name, 160);
    splitter->addWidget(plot_);
    splitter->addWidget(events_);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(splitter);

    auto* copy = new QAction(events_);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &HistoryWindow::copySelection);
    events_->addAction(copy);

    auto* close = new QAction(this);
    close->setObjectName(QStringLiteral("closeAction"));
    close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
    auto* quit = new QAction(this);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, &HistoryWindow::quitRequested);
    addAction(quit);
}

void HistoryWindow::setHistory(const follow::SessionHistory* history)
{
    plot_->setHistory(history);
    model_->setHistory(history);
}

void HistoryWindow::historyGrew()
{
    model_->refresh();
    plot_->update();
}

void HistoryWindow::copySelection() const
{
    QList<int> rows;
    for (const QModelIndex& index : events_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    if (rows.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(model_->linesOf(rows));
}
