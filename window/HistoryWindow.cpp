/*
 * Puts a player-count plot, an event list and a row of controls into one window, which shows
 * either a live session's history, handed in by pointer, or a recording opened from a path. A move
 * of the plot's view comes back through viewChanged and brings the range buttons, the online total
 * and, for a recording, the event list into line. Text in the player field goes through
 * playerTyped, which filters the list and picks the name the plot draws bars for. A live history
 * is announced by historyGrew, while a recording is polled by followTimer_ and its events are
 * copied into a SessionHistory of the window's own, so that one model serves both.
 */
#include "HistoryWindow.h"

#include "FailureBox.h"
#include "FileDialog.h"
#include "HistoryEventModel.h"
#include "HistoryOnlineLabel.h"
#include "HistoryPlot.h"
#include "RecordingHistorySource.h"
#include "SessionHistory.h"
#include "SessionHistoryOutput.h"

#include <QAbstractItemView>
#include <QAction>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWindow>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QStringListModel>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// Recorders are given rosters by long paths and addresses; at full length the box pushed the
// player field down to a few pixels. The box shows the name's middle elided, the whole in its tooltip.
void addRoster(QComboBox& box, const QByteArray& roster)
{
    const QString name = QString::fromLocal8Bit(roster);
    const int widest = box.fontMetrics().averageCharWidth() * 32;
    // Only the shown text is shortened. The item's data keeps the roster's bytes as given, because
    // setRoster and findData work with those, and neither the decoding nor the elision could be
    // undone.
    box.addItem(box.fontMetrics().elidedText(name, Qt::ElideMiddle, widest), roster);
    // addItem appends, so the last index is the row just added.
    box.setItemData(box.count() - 1, name, Qt::ToolTipRole);
}

} // namespace

// The plot, the range buttons, the player field and the roster box are connected last, once the
// widgets exist, because their slots reach across plot_, model_, names_, online_ and the timers.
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
        // The button's id is the enum's value, from 0 for Hour to 4 for Whole. The idClicked slot
        // casts it back, and syncRangeButtons finds the button by it.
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
    // Room for a name as typed, however crowded the row: it is what the row is for.
    player_->setMinimumWidth(player_->fontMetrics().averageCharWidth() * 16);
    player_->setToolTip(QStringLiteral("Hráčovy relace v grafu a jen jeho události v seznamu"));
    playerLabel->setBuddy(player_);
    names_ = new QStringListModel(this);
    names_->setObjectName(QStringLiteral("names"));
    completer_ = new QCompleter(names_, this);
    completer_->setObjectName(QStringLiteral("completer"));
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    // Matches anywhere in the name: "an" offers "Jana" as well as "Andrea".
    completer_->setFilterMode(Qt::MatchContains);
    player_->setCompleter(completer_);
    online_ = new HistoryOnlineLabel(this);
    online_->setObjectName(QStringLiteral("online"));
    controls->addWidget(playerLabel);
    controls->addWidget(player_, 1);
    controls->addWidget(online_);

    exportButton_ = new QToolButton(this);
    exportButton_->setObjectName(QStringLiteral("exportButton"));
    exportButton_->setText(QStringLiteral("&Exportovat…"));
    exportButton_->setToolTip(QStringLiteral("Uložit počty, relace nebo události zobrazeného rozsahu jako CSV"));
    exportButton_->setPopupMode(QToolButton::InstantPopup);
    auto* exportMenu = new QMenu(exportButton_);
    exportMenu->setObjectName(QStringLiteral("exportMenu"));
    struct ExportEntry {
        const char* name;
        const char* text;
        follow::HistoryTable table;
    };
    for (const ExportEntry& entry : {ExportEntry{"exportCountsAction", "&Počty hráčů…", follow::HistoryTable::Counts},
                                     ExportEntry{"exportSessionsAction", "&Relace hráčů…", follow::HistoryTable::Sessions},
                                     ExportEntry{"exportEventsAction", "&Události…", follow::HistoryTable::Events}}) {
        QAction* action = exportMenu->addAction(QString::fromUtf8(entry.text));
        action->setObjectName(QString::fromLatin1(entry.name));
        // Copied out of the entry because the lambda outlives the loop and the list the reference
        // points into.
        const follow::HistoryTable table = entry.table;
        connect(action, &QAction::triggered, this, [this, table] { chooseExport(table); });
    }
    exportButton_->setMenu(exportMenu);
    controls->addWidget(exportButton_);
    openButton_ = new QToolButton(this);
    openButton_->setObjectName(QStringLiteral("openButton"));
    openButton_->setText(QStringLiteral("&Otevřít záznam…"));
    openButton_->setToolTip(QStringLiteral("Otevřít záznam historie v novém okně, jen pro čtení"));
    connect(openButton_, &QToolButton::clicked, this, &HistoryWindow::chooseRecording);
    controls->addWidget(openButton_);

    rosterBox_ = new QComboBox(this);
    rosterBox_->setObjectName(QStringLiteral("rosterBox"));
    rosterBox_->setToolTip(QStringLiteral("Seznam hráčů, jehož záznam se zobrazuje"));
    rosterBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    rosterBox_->hide();
    // Built last but inserted at index 0, so it stands left of the range buttons. It stays hidden
    // until openRecording fills it.
    controls->insertWidget(0, rosterBox_);
    eventsTimer_ = new QTimer(this);
    eventsTimer_->setObjectName(QStringLiteral("eventsTimer"));
    eventsTimer_->setSingleShot(true);
    // Each start() begins the wait anew, so the list is read once the view has rested for 150 ms:
    // changes at 0, 100 and 200 ms lead to one reading at about 350 ms.
    eventsTimer_->setInterval(150);
    connect(eventsTimer_, &QTimer::timeout, this, &HistoryWindow::showRecordingEvents);
    followTimer_ = new QTimer(this);
    followTimer_->setObjectName(QStringLiteral("followTimer"));
    // Repeats every second, but is started only by openRecording; a live history is not polled.
    followTimer_->setInterval(1000);
    connect(followTimer_, &QTimer::timeout, this, &HistoryWindow::followRecording);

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
    // Lets the view measure one row instead of all of them, which matters for a long list.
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

    // Wide enough at the start for the row to hold a time online of days whole beside a name
    // at the field's own width.
    const int totalRoom = fontMetrics().horizontalAdvance(QStringLiteral("celkem online: 00 d 00 h 00 min")) + 6;
    // The layout's hint is asked for only now that the row is filled. The earlier width stays as a
    // minimum: a hint of 700 with 200 for the total gives 900, a hint of 400 leaves 640.
    resize(std::max(width(), layout->sizeHint().width() + totalRoom), height());

    auto* copy = new QAction(events_);
    copy->setShortcut(QKeySequence::Copy);
    // Takes effect only while the list has the focus, so that Ctrl+C in the player field still
    // copies the field's own text.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &HistoryWindow::copySelection);
    events_->addAction(copy);

    auto* close = new QAction(this);
    close->setObjectName(QStringLiteral("closeAction"));
    close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, [this] {
        // The window's shortcut sees Esc before the player field's completion list does: an Esc
        // meant for the list would close the window, and with a recording alone the program.
        if (QAbstractItemView* list = completer_->popup(); list->isVisible()) {
            list->hide();
            return;
        }
        // Qualified because the local action named close hides the member function here.
        QWidget::close();
    });
    addAction(close);
    auto* quit = new QAction(this);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, &HistoryWindow::quitRequested);
    addAction(quit);

    // idClicked comes from clicks and not from setChecked, so syncRangeButtons can check a button
    // without setting the range again.
    connect(ranges_, &QButtonGroup::idClicked, this,
            [this](int id) { plot_->setRange(static_cast<HistoryPlot::Range>(id)); });
    connect(plot_, &HistoryPlot::viewChanged, this, [this] {
        syncRangeButtons();
        showOnline();
        // A recording's list is read again once the wheel or the drag rests.
        if (recording_)
            eventsTimer_->start();
    });
    connect(player_, &QLineEdit::textChanged, this, &HistoryWindow::playerTyped);
    // activated is sent for the user's choice only; filling the box or setting its index from code
    // does not switch the roster.
    connect(rosterBox_, &QComboBox::activated, this, [this](int index) {
        if (!recording_ || index < 0)
            return;
        recording_->setRoster(rosterBox_->itemData(index).toByteArray().toStdString());
        recordingShown();
    });
    // The plot starts with the whole range and has sent no signal yet, so its button is checked
    // here.
    syncRangeButtons();
}

HistoryWindow::~HistoryWindow() = default;

// The window keeps only the pointer; the owner must keep the history alive while it is set. The
// names are filled before playerTyped runs, since that looks the typed text up in them. A plot
// without a source gives an empty list.
void HistoryWindow::setHistory(const follow::SessionHistory* history)
{
    history_ = history;
    plot_->setHistory(history);
    model_->setHistory(history);
    names_->setStringList(plot_->source() ? plot_->source()->names() : QStringList());
    playerTyped(player_->text());
}

// The player's text is matched again after the names are brought up to date, so a name typed
// before the player first appeared gets its bars as soon as the history holds it.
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

// Runs on every edit, and again with unchanged text when the history or the names may have
// changed. It therefore has to be cheap when nothing is new: a recording's events are read again
// only if the filter differs.
void HistoryWindow::playerTyped(const QString& text)
{
    // Compared before setFilter, after which the two would be equal.
    const bool filterChanged = text.trimmed() != model_->filter();
    model_->setFilter(text.trimmed());
    // A recording's list is read for the filter: the range's newest events of that name.
    if (recording_ && filterChanged)
        showRecordingEvents();
    // The plot draws a name the history holds; typed in another case, the one name it matches.
    const QString typed = text.trimmed();
    // The binary search compares with QString's operator<, so the list must be in that order; one
    // sorted by locale or without regard to case could miss a name it holds.
    const QStringList names = names_->stringList();
    QString chosen;
    // The sources give the names sorted: a year's million names are looked up, not walked.
    if (std::binary_search(names.cbegin(), names.cend(), typed)) {
        // An exact match wins over names that differ only in case: with "Anna" and "ANNA" both
        // known, typing "Anna" picks that one.
        chosen = typed;
    } else if (!typed.isEmpty()) {
        for (const QString& name : names)
            if (name.compare(typed, Qt::CaseInsensitive) == 0) {
                // A second match makes the text ambiguous, so none is chosen: "anna" fits both
                // "Anna" and "ANNA" and draws no bars until the case is typed as well.
                if (!chosen.isEmpty()) {
                    chosen.clear();
                    break;
                }
                chosen = name;
            }
    }
    // An empty name takes the sessions' strip away, so the bars vanish while the text fits no
    // single name.
    plot_->setPlayer(chosen);
    showOnline();
}

// The total counts only the time within the view, so it has to be worked out again after a change
// of the view, the player or the history.
void HistoryWindow::showOnline()
{
    if (plot_->player().isEmpty()) {
        online_->setTotal({});
        return;
    }
    online_->setTotal(onlineText(plot_->onlineInView()));
}

void HistoryWindow::syncRangeButtons()
{
    const std::optional<HistoryPlot::Range> range = plot_->range();
    if (range) {
        // The group is exclusive, so checking this button unchecks the one before.
        ranges_->button(static_cast<int>(*range))->setChecked(true);
        return;
    }
    // A view of the user's own: none of the ranges.
    ranges_->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, which is why exclusivity is
    // off around this loop. It is turned on again afterwards so that the next click checks one
    // button alone.
    for (QAbstractButton* button : ranges_->buttons())
        button->setChecked(false);
    ranges_->setExclusive(true);
}

void HistoryWindow::copySelection() const
{
    QList<int> rows;
    for (const QModelIndex& index : events_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Without a selection the clipboard keeps what it held.
    if (rows.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(model_->linesOf(rows));
}

void HistoryWindow::setRosterName(const QString& name)
{
    rosterName_ = name;
}

// Once set, the exporter takes precedence over history_ in exportTo. openRecording sets one for
// the recording.
void HistoryWindow::setExporter(HistoryExporter exporter)
{
    exporter_ = std::move(exporter);
}

// Writes the range in view to the path. Returns nothing on success, otherwise the message to show
// the user.
std::optional<QString> HistoryWindow::exportTo(follow::HistoryTable table, const QString& path) const
{
    const std::optional<HistoryPlot::View> view = plot_->view();
    if (!view)
        return QStringLiteral("Historie je prázdná, není co exportovat.");
    // Asked before history_, which is null while a recording is shown.
    if (exporter_)
        return exportToFile(exporter_, table, view->from, view->to, path);
    if (!history_)
        return QStringLiteral("Historie je prázdná, není co exportovat.");
    const follow::SessionHistory& history = *history_;
    const std::string roster = rosterName_.toStdString();
    // The end is only ever moved later. With the last load at 12:00:00 and a failure noted at
    // 12:00:30, a following range is exported up to 12:00:30; a view of the user's own ends at its
    // edge.
    qint64 until = view->to;
    // A range that follows the session's end holds what was told after its last load (a server
    // counted down while no load came).
    if (plot_->range() && !history.events().empty())
        until = std::max(until, history.events().back().time.toMSecsSinceEpoch());
    // The lambda gives the live history the form of an exporter, so that it reaches the file
    // through the same exportToFile as a recording does.
    return exportToFile(
        [&](follow::HistoryTable which, qint64 from, qint64 to, const HistorySink& sink) -> std::optional<QString> {
            follow::writeSessionHistory(history, roster, which, from, to, follow::HistoryFormat::Csv, sink);
            return std::nullopt;
        },
        table, view->from, until, path);
}

// The range is taken in exportTo, after the path is chosen, not when the menu entry is clicked. A
// cancelled dialog ends it without a message.
void HistoryWindow::chooseExport(follow::HistoryTable table)
{
    const std::optional<QString> path =
        FileDialog::chooseToSave(this, QStringLiteral("Exportovat"), QDir::homePath(),
                                 {QStringLiteral("Soubory CSV (*.csv)"), QStringLiteral("Všechny soubory (*)")},
                                 suggestedExportName(table));
    if (!path)
        return;
    if (const std::optional<QString> failure = exportTo(table, *path))
        FailureBox::present(*failure, this);
}

// Returns the reason if the recording can't be opened, with the window left as it was; the members
// are replaced only after the reader has opened. On success the recording takes the live history's
// place.
std::optional<QString> HistoryWindow::openRecording(const QString& path)
{
    auto opening = follow::RecordingReader::open(QFile::encodeName(path).toStdString());
    if (auto* refused = std::get_if<follow::StoreError>(&opening))
        return QString::fromLocal8Bit(refused->message);
    recording_ = std::make_unique<follow::RecordingHistorySource>(std::move(std::get<follow::RecordingReader>(opening)));
    history_ = nullptr;
    setWindowTitle(QStringLiteral("Vardello — záznam %1").arg(QFileInfo(path).fileName()));
    exporter_ = recordingExporter(*recording_);
    rosterBox_->clear();
    for (const std::string& roster : recording_->rosters())
        addRoster(*rosterBox_, QByteArray::fromStdString(roster));
    rosterBox_->setCurrentIndex(0);
    // With one roster there is nothing to choose, so the box merely names it.
    rosterBox_->setEnabled(rosterBox_->count() > 1);
    rosterBox_->show();
    openButton_->hide();
    recordingShown();
    followTimer_->start();
    return std::nullopt;
}

// Shows the recording's current roster, after opening and after a change in the box. The plot gets
// its source first because showRecordingEvents asks it for the view, and the names come before
// playerTyped, which searches them.
void HistoryWindow::recordingShown()
{
    plot_->setSource(recording_.get());
    names_->setStringList(recording_->names());
    // Called outright because playerTyped reads the events only when the filter has changed, and
    // switching the roster leaves the filter alone.
    showRecordingEvents();
    playerTyped(player_->text());
    showOnline();
}

// Runs at each tick of followTimer_. When refresh() returns false nothing is read or redrawn.
void HistoryWindow::followRecording()
{
    if (!recording_ || !recording_->refresh())
        return;
    // A recorder that began a roster since: it joins the box.
    for (const std::string& roster : recording_->rosters()) {
        const QByteArray bytes = QByteArray::fromStdString(roster);
        // Compared by the roster's bytes, not by the shown text, which may be elided. New rosters
        // are appended, so the current choice keeps its index.
        if (rosterBox_->findData(bytes) < 0)
            addRoster(*rosterBox_, bytes);
    }
    rosterBox_->setEnabled(rosterBox_->count() > 1);
    if (QStringList names = recording_->names(); names != names_->stringList())
        names_->setStringList(names);
    // A chosen range follows the end; a view of the user's own stays where it is.
    if (plot_->range())
        plot_->setRange(*plot_->range());
    // Comes after the range has been set again, since the plot's view decides which stretch is
    // read. The playerTyped call that follows finds the filter unchanged and does not read a
    // second time.
    showRecordingEvents();
    playerTyped(player_->text());
    plot_->update();
    showOnline();
}

// Fills a new SessionHistory with the newest events in view that pass the filter, then gives it to
// the model in place of the last one. If the plot has no view, the list becomes empty.
void HistoryWindow::showRecordingEvents()
{
    auto events = std::make_unique<follow::SessionHistory>();
    if (const std::optional<HistoryPlot::View> view = plot_->view()) {
        // The newest of the range, read back from its end a widening stretch at a time, so that a
        // year's range reads as few events as the list keeps.
        std::vector<follow::HistorySource::Event> found;
        // The view includes its last millisecond, so the end passed on, which is exclusive, lies
        // one past it.
        const qint64 until = view->to + 1;
        constexpr std::size_t kKept = follow::SessionHistory::kKept;
        // Starts with the last hour of the view and has no step of its own; back grows at the end
        // of each pass.
        for (qint64 back = 60 * 60 * 1000;;) {
            // Never reaches before the view's start. As back at least doubles each time, since
            // arrives there after a few passes and the loop ends even if too few events exist.
            const qint64 since = std::max(view->from, until - back);
            found = recording_->events(since, until, model_->filter());
            if (found.size() >= kKept || since == view->from)
                break;
            // Far enough back, at the pace found so far, to hold the list at the next reading.
            const double wanted = 1.25 * double(kKept) / double(std::max<std::size_t>(found.size(), 1));
            // If kKept were 1000, 50 events in the first hour would give a factor of 25, so 25
            // hours are read next. 900 events would give 1.39, raised to 2 so that the stretch
            // really widens. None found counts as one and gives 1250, held to 1000.
            back = qint64(double(back) * std::clamp(wanted, 2.0, 1000.0));
        }
        // The events run from oldest to newest, so the surplus is dropped from the front.
        const std::size_t skip = found.size() > follow::SessionHistory::kKept ? found.size() - follow::SessionHistory::kKept : 0;
        // A load's events go in together, as the session recorded them: those who left, then who joined.
        for (std::size_t i = skip; i < found.size();) {
            const qint64 time = found[i].time;
            const QDateTime when = QDateTime::fromMSecsSinceEpoch(time);
            QStringList joined;
            QStringList left;
            bool failed = false;
            // Advances the outer loop's index, which is why that loop has no step. The first event
            // always matches its own time, so each pass takes at least one. A leaving and B and C
            // joining at the same millisecond become a single load.
            for (; i < found.size() && found[i].time == time; ++i) {
                switch (found[i].kind) {
                case follow::HistorySource::Event::Kind::Joined: joined.push_back(found[i].name); break;
                case follow::HistorySource::Event::Kind::Left: left.push_back(found[i].name); break;
                case follow::HistorySource::Event::Kind::Failed: failed = true; break;
                }
            }
            // A failure is recorded by itself, so a moment that holds nothing else adds no load.
            if (failed)
                events->recordFailure(when);
            // The count is given as 0 because this copy feeds only the event list; the plot takes
            // its counts from recording_.
            if (!joined.isEmpty() || !left.isEmpty())
                events->recordLoad(when, 0, joined, left);
        }
    }
    // The model is moved to the new history first. The assignment below destroys the old one,
    // which the model would otherwise still point to.
    model_->setHistory(events.get());
    recordingEvents_ = std::move(events);
}

void HistoryWindow::chooseRecording()
{
    const std::optional<QString> path =
        FileDialog::choose(this, QStringLiteral("Otevřít záznam"), QDir::homePath(),
                           {QStringLiteral("Záznamy (*.sqlite *.db)"), QStringLiteral("Všechny soubory (*)")});
    if (!path)
        return;
    // Given this window's parent rather than this window, so closing or deleting this one does not
    // take the recording's window with it.
    auto* window = new HistoryWindow(parentWidget());
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Opened before the window is shown: if it is refused, the window goes unseen and the message
    // appears over this one.
    if (const std::optional<QString> failure = window->openRecording(*path)) {
        delete window;
        FailureBox::present(*failure, this);
        return;
    }
    // Passed on through this window, so that Ctrl+Q in the recording's window reaches whoever
    // listens here.
    connect(window, &HistoryWindow::quitRequested, this, &HistoryWindow::quitRequested);
    window->show();
    // The native handle exists only once the window is shown. Without a transient parent the
    // window manager treats it as a window in its own right and need not keep it above the parent.
    if (QWindow* handle = window->windowHandle())
        handle->setTransientParent(nullptr);
}
