#include "HistoryWindow.h"

#include "HistoryEventModel.h"
#include "HistoryPlot.h"

#include <QAction>
#include <QButtonGroup>
#include <QClipboard>
#include <QCompleter>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStringListModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <array>

HistoryWindow::HistoryWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(QStringLiteral("Vardello — historie"));
    resize(640, 520);

    auto* controls = new QHBoxLayout;
    ranges_ = new QButtonGroup(this);
    ranges_->setObjectName(QStringLiteral("ranges"));
    struct RangeButton {
        const char* name;
        const char* text;
        HistoryPlot::Range range;
        const char* tip;
    };
    const std::array<RangeButton, 5> buttons = {{
        {"range1h", "1 h", HistoryPlot::Range::Hour, "Poslední hodina"},
        {"range24h", "24 h", HistoryPlot::Range::Day, "Posledních 24 hodin"},
        {"range7d", "7 dní", HistoryPlot::Range::Week, "Posledních 7 dní"},
        {"range30d", "30 dní", HistoryPlot::Range::Month, "Posledních 30 dní"},
        {"rangeAll", "vše", HistoryPlot::Range::Whole, "Celá historie (také dvojklik do grafu)"},
    }};
    for (const RangeButton& entry : buttons) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(entry.name));
        button->setText(QString::fromUtf8(entry.text));
        button->setToolTip(QString::fromUtf8(entry.tip));
        button->setCheckable(true);
        button->setAutoRaise(true);
        ranges_->addButton(button, static_cast<int>(entry.range));
        controls->addWidget(button);
    }
    controls->addSpacing(12);
    auto* playerLabel = new QLabel(QStringLiteral("&Hráč:"), this);
    playerLabel->setObjectName(QStringLiteral("playerLabel"));
    player_ = new QLineEdit(this);
    player_->setObjectName(QStringLiteral("player"));
    player_->setClearButtonEnabled(true);
    player_->setPlaceholderText(QStringLiteral("jméno"));
    player_->setToolTip(QStringLiteral("Hráčovy relace v grafu a jen jeho události v seznamu"));
    playerLabel->setBuddy(player_);
    names_ = new QStringListModel(this);
    names_->setObjectName(QStringLiteral("names"));
    completer_ = new QCompleter(names_, this);
    completer_->setObjectName(QStringLiteral("completer"));
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setFilterMode(Qt::MatchContains);
    player_->setCompleter(completer_);
    online_ = new QLabel(this);
    online_->setObjectName(QStringLiteral("online"));
    controls->addWidget(playerLabel);
    controls->addWidget(player_, 1);
    controls->addWidget(online_);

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
    events_->setColumnWidth(HistoryEventModel::Time,
                            events_->fontMetrics().horizontalAdvance(QStringLiteral("24. 12. 2026 00:00:00")) + 24);
    events_->setColumnWidth(HistoryEventModel::Name, 160);
    splitter->addWidget(plot_);
    splitter->addWidget(events_);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(controls);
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

    connect(ranges_, &QButtonGroup::idClicked, this,
            [this](int id) { plot_->setRange(static_cast<HistoryPlot::Range>(id)); });
    connect(plot_, &HistoryPlot::viewChanged, this, [this] {
        syncRangeButtons();
        showOnline();
    });
    connect(player_, &QLineEdit::textChanged, this, &HistoryWindow::playerTyped);
    syncRangeButtons();
}

void HistoryWindow::setHistory(const follow::SessionHistory* history)
{
    plot_->setHistory(history);
    model_->setHistory(history);
    names_->setStringList(plot_->source() ? plot_->source()->names() : QStringList());
    playerTyped(player_->text());
}

void HistoryWindow::historyGrew()
{
    model_->refresh();
    if (plot_->source()) {
        // Set only when changed, so that an open completion list stays as it is.
        if (QStringList names = plot_->source()->names(); names != names_->stringList())
            names_->setStringList(names);
    }
    playerTyped(player_->text());
    plot_->update();
    showOnline();
}

void HistoryWindow::playerTyped(const QString& text)
{
    model_->setFilter(text.trimmed());
    // The plot draws a name the history holds; typed in another case, the one name it matches.
    const QString typed = text.trimmed();
    const QStringList names = names_->stringList();
    QString chosen;
    if (names.contains(typed)) {
        chosen = typed;
    } else if (!typed.isEmpty()) {
        for (const QString& name : names)
            if (name.compare(typed, Qt::CaseInsensitive) == 0) {
                if (!chosen.isEmpty()) {
                    chosen.clear();
                    break;
                }
                chosen = name;
            }
    }
    plot_->setPlayer(chosen);
    showOnline();
}

void HistoryWindow::showOnline()
{
    if (plot_->player().isEmpty()) {
        online_->clear();
        return;
    }
    online_->setText(QStringLiteral("celkem online: ") + onlineText(plot_->onlineInView()));
}

void HistoryWindow::syncRangeButtons()
{
    const std::optional<HistoryPlot::Range> range = plot_->range();
    if (range) {
        ranges_->button(static_cast<int>(*range))->setChecked(true);
        return;
    }
    // A view of the user's own: none of the ranges.
    ranges_->setExclusive(false);
    for (QAbstractButton* button : ranges_->buttons())
        button->setChecked(false);
    ranges_->setExclusive(true);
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
