#include "Main.h"

#include "FailureBox.h"
#include "FetchedRoster.h"
#include "FailureLine.h"
#include "FileDialog.h"
#include "HistoryWindow.h"
#include "LiveView.h"
#include "LoadError.h"
#include "LoadResult.h"
#include "MnemonicLabel.h"
#include "PlayerItemDelegate.h"
#include "PlayerListModel.h"
#include "PlayerListView.h"
#include "PlayerSortModel.h"
#include "RosterAddress.h"
#include "RosterPresenter.h"
#include "RosterReader.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QActionGroup>
#include <QChildEvent>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <array>

namespace {

// The layout at 96 dpi, in pixels of the client area (507 x 388 at design size).
constexpr QSize kClientSize(507, 388);
constexpr QPoint kWindowPosition(397, 169);
constexpr QRect kButtonRect(416, 80, 75, 25);
constexpr QRect kListRect(8, 56, 393, 325);
constexpr QRect kEditRect(408, 48, 89, 21);
// Anchored edges keep these distances from the client area's right and bottom.
constexpr int kListRightGap = kClientSize.width() - kListRect.right() - 1;   // 106
constexpr int kListBottomGap = kClientSize.height() - kListRect.bottom() - 1; // 7
constexpr int kButtonRightGap = kClientSize.width() - kButtonRect.right() - 1; // 16
constexpr int kEditRightGap = kClientSize.width() - kEditRect.right() - 1;     // 10

// Room left between a header text cut short and the player count after it.
constexpr int kHeaderGap = 6;

constexpr std::array<int, PlayerListModel::ColumnCount> kColumnWidths{100, 50, 50, 50, 50};

const QKeySequence kLoadKey(Qt::Key_F5);
const QKeySequence kOpenKey(Qt::CTRL | Qt::Key_O);
const QKeySequence kLiveKey(Qt::CTRL | Qt::Key_L);
const QKeySequence kHistoryKey(Qt::CTRL | Qt::Key_H);
const QKeySequence kQuitKey(Qt::CTRL | Qt::Key_Q);

QFont windowFont()
{
    QFont font;
    // Where the designed face is missing, faces of about its width come first, then any sans-serif.
    font.setFamilies(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

QFont boldFont(int pixelSize)
{
    QFont font = windowFont();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/vardello-%1.png").arg(size), QSize(size, size));
    return icon;
}

// The path of the one local file, or the one http or https address, that a drag carries, if
// that is all it carries. Only a copy is taken, so that no drag source reads the drop as a move
// and removes its file.
std::optional<QString> droppedFile(const QMimeData* data, Qt::DropActions actions)
{
    if (!data || !(actions & Qt::CopyAction) || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1)
        return std::nullopt;
    const fetch::RosterAddress address = fetch::RosterAddress::fromUrl(urls.front());
    if (address.kind == fetch::RosterAddress::Kind::Web)
        return address.url.toString();
    if (address.kind != fetch::RosterAddress::Kind::FileName || !urls.front().isLocalFile())
        return std::nullopt;
    const QString path = urls.front().toLocalFile();
    if (path.isEmpty() || QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint),
      ImageClass(PictureList::classPictures()),
      ImageRace(PictureList::racePictures()),
      presentFailure_([this](const QString& message) { FailureBox::present(message, this); }),
      chooseFile_(&FileDialog::choose)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vardello"));
    setFont(windowFont());
    setBackgroundRole(QPalette::Button);

    // The client area scrolls once the window is smaller than what it holds.
    scrollBox_ = new QScrollArea(this);
    scrollBox_->setObjectName(QStringLiteral("scrollBox"));
    scrollBox_->setFrameShape(QFrame::NoFrame);
    scrollBox_->setFocusPolicy(Qt::NoFocus);
    scrollBox_->setWidgetResizable(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollBox_);

    client_ = new QWidget;
    client_->setObjectName(QStringLiteral("client"));
    client_->setBackgroundRole(QPalette::Button);
    client_->setAutoFillBackground(true);
    scrollBox_->setWidget(client_);

    // Creation order is stacking order: later labels over earlier ones, every label under the controls.
    const auto makeLabel = [this](const char* name, QPoint position) {
        auto* label = new MnemonicLabel(client_);
        label->setObjectName(QString::fromLatin1(name));
        label->move(position);
        return label;
    };
    Label1 = makeLabel("Label1", {16, 8});
    Label1->setFont(boldFont(13));
    Label2 = makeLabel("Label2", {16, 24});
    Label3 = makeLabel("Label3", {16, 40});
    Label4 = makeLabel("Label4", {320, 16});
    Label4->setFont(boldFont(23));
    // The server's name and owner end before the player count rather than run under it, where
    // neither could be read.
    for (MnemonicLabel* label : {Label1, Label2})
        label->setMaximumTextWidth(Label4->x() - kHeaderGap - label->x());

    Button1 = new QPushButton(QStringLiteral("Načíst"), client_);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(kButtonRect);
    // Enter presses the button while it has the focus; in the edit box or the list it loads nothing.
    Button1->setAutoDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });

    ListView1 = new PlayerListView(client_);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(kListRect);
    players_ = new PlayerListModel(ListView1);
    order_ = new PlayerSortModel(ListView1);
    order_->setObjectName(QStringLiteral("order"));
    order_->setSourceModel(players_);
    ListView1->setModel(order_);
    delegate_ = new PlayerItemDelegate(ImageRace, ImageClass, ListView1);
    ListView1->setItemDelegate(delegate_);
    // The rows as loaded: whichever order the list shows, the same names are on it.
    delegate_->followRows(players_);
    for (int column = 0; column < PlayerListModel::ColumnCount; ++column)
        ListView1->header()->resizeSection(column, kColumnWidths[static_cast<std::size_t>(column)]);

    connect(&fetcher_, &fetch::Fetcher::finished, this, &TForm1::showFetched);

    Edit1 = new QLineEdit(QStringLiteral("vardello.xml"), client_);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(kEditRect);

    presenter_ = std::make_unique<RosterPresenter>(
        RosterPresenter::Screen{{Label1, Label2, Label3, Label4}, players_, order_, ListView1},
        [this](const QString& message) {
            // The box waits for the user, not for the program.
            busy_.reset();
            presentFailure_(message);
        });

    LiveView::Screen screen;
    screen.window = this;
    screen.presenter = presenter_.get();
    screen.list = ListView1;
    screen.document = &XMLDocument1;
    screen.presentFailure = [this](const QString& message) { presentFailure_(message); };
    notificationBus_ = &DesktopNotifier::sessionBus;
    history_ = std::make_unique<LiveHistory>(this, [this] { return notificationBus_(); });
    history_->setObjectName(QStringLiteral("history"));
    screen.history = history_.get();
    live_ = std::make_unique<LiveView>(std::move(screen), this);
    live_->setObjectName(QStringLiteral("liveView"));

    setTabOrder(Button1, ListView1);
    setTabOrder(ListView1, Edit1);
    Button1->setFocus();

    scrollBox_->viewport()->installEventFilter(this);
    client_->installEventFilter(this);
    for (MnemonicLabel* label : {Label1, Label2, Label3, Label4})
        label->installEventFilter(this);
    updateScrollRange();
    setUpOpening();

    resize(kClientSize);
    // The stored place can lie partly off a small or strongly scaled screen.
    move(fitIntoScreen(QRect(kWindowPosition, frameSize()), availableScreenAreaAt(kWindowPosition)));
}

TForm1::~TForm1()
{
    // The list outlives the watch list it draws bells from: the children go after the members.
    delegate_->setWatchList(nullptr);
}

void TForm1::setFailurePresenter(FailurePresenter presenter)
{
    presentFailure_ = std::move(presenter);
}

void TForm1::setFileChooser(FileChooser chooser)
{
    chooseFile_ = std::move(chooser);
}

void TForm1::setUpOpening()
{
    setWindowIcon(applicationIcon());

    // The keys work anywhere in the window; the list's menu offers the same actions.
    const auto makeAction = [this](const char* name, const QString& text, const QKeySequence& key) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setAutoRepeat(false); // a held key loads or switches once
        addAction(action);
        return action;
    };
    loadAction = makeAction("loadAction", QStringLiteral("Načíst znovu"), kLoadKey);
    connect(loadAction, &QAction::triggered, this, [this] { Button1Click(Button1); });
    openAction = makeAction("openAction", QStringLiteral("Otevřít…"), kOpenKey);
    connect(openAction, &QAction::triggered, this, &TForm1::chooseAndLoad);
    liveAction = makeAction("liveAction", QStringLiteral("Živě"), kLiveKey);
    liveAction->setCheckable(true);
    connect(liveAction, &QAction::triggered, this, &TForm1::setLive);
    // Closing the main window ends the program; the history window asks for the same.
    quitAction = makeAction("quitAction", QStringLiteral("Ukončit"), kQuitKey);
    connect(quitAction, &QAction::triggered, this, &QWidget::close);

    // Ctrl+C belongs to the list only: in the edit box it copies the box's text.
    copyAction = new QAction(QStringLiteral("Kopírovat"), ListView1);
    copyAction->setObjectName(QStringLiteral("copyAction"));
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setShortcutContext(Qt::WidgetShortcut);
    ListView1->addAction(copyAction);
    connect(copyAction, &QAction::triggered, ListView1, &PlayerListView::copySelectedRow);

    listMenu = new QMenu(this);
    listMenu->setObjectName(QStringLiteral("listMenu"));
    listMenu->addAction(copyAction);
    listMenu->addSeparator();
    listMenu->addActions({loadAction, openAction, liveAction});
    historyAction = makeAction("historyAction", QStringLiteral("Historie"), kHistoryKey);
    connect(historyAction, &QAction::triggered, this, &TForm1::showHistory);
    watchAction = new QAction(this);
    watchAction->setObjectName(QStringLiteral("watchAction"));
    connect(watchAction, &QAction::triggered, this,
            [this] { history_->setWatched(menuPlayer_, !history_->watched().contains(menuPlayer_)); });
    connect(history_.get(), &LiveHistory::watchedChanged, delegate_, &PlayerItemDelegate::watchListChanged);
    connect(history_.get(), &LiveHistory::watchedChanged, ListView1->viewport(), qOverload<>(&QWidget::update));
    countAlertAction = new QAction(QStringLiteral("Upozornit na počet hráčů…"), this);
    countAlertAction->setObjectName(QStringLiteral("countAlertAction"));
    connect(countAlertAction, &QAction::triggered, this, [this] { askForAlert(AlertDialog::Kind::Count); });
    downAlertAction = new QAction(QStringLiteral("Upozornit na výpadek serveru…"), this);
    downAlertAction->setObjectName(QStringLiteral("downAlertAction"));
    connect(downAlertAction, &QAction::triggered, this, [this] { askForAlert(AlertDialog::Kind::Down); });
    listMenu->addSeparator();
    listMenu->addActions({watchAction, countAlertAction, downAlertAction});
    removeAlertMenu = listMenu->addMenu(QStringLiteral("Zrušit upozornění"));
    removeAlertMenu->setObjectName(QStringLiteral("removeAlertMenu"));
    listMenu->addAction(historyAction);
    listMenu->addSeparator();
    setUpSorting();
    // Menus are windows of their own and would otherwise take the application's font.
    for (QMenu* menu : {listMenu, sortMenu, removeAlertMenu})
        menu->setFont(font());
    // Greyed in the menu without a selection; the key itself then does nothing either way.
    connect(listMenu, &QMenu::aboutToShow, this,
            [this] { copyAction->setEnabled(ListView1->selectionModel()->hasSelection()); });
    connect(listMenu, &QMenu::aboutToHide, this, [this] { copyAction->setEnabled(true); });
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this, &TForm1::openListMenu);

    const auto name = [](const QKeySequence& key) { return key.toString(QKeySequence::NativeText); };
    const QString keys =
        QStringLiteral("%1: vybrat soubor\n%2: živě, načítat po každé změně").arg(name(kOpenKey), name(kLiveKey));
    Button1->setToolTip(QStringLiteral("Načíst soubor uvedený v poli (%1)\n").arg(name(kLoadKey)) + keys);
    Edit1->setToolTip(QStringLiteral("Soubor se soupisem hráčů\n%1: načíst\n").arg(name(kLoadKey)) + keys);

    // The window takes every drop itself: the edit box would take text and the
    // list's editor a name, so a drop would mean something else on each.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAcceptDrops(false);
    setAcceptDrops(true);
    ListView1->viewport()->installEventFilter(this); // for the in-place editors it creates later
}

void TForm1::setUpSorting()
{
    // The list starts in the file's order; the user may ask for a column.
    sortMenu = listMenu->addMenu(QStringLiteral("Seřadit podle"));
    sortMenu->setObjectName(QStringLiteral("sortMenu"));
    auto* choices = new QActionGroup(sortMenu);
    static constexpr std::array<const char*, PlayerListModel::ColumnCount> kNames{
        "sortByName", "sortByLevel", "sortByZone", "sortByMap", "sortByHonor"};
    for (int column = 0; column < PlayerListModel::ColumnCount; ++column) {
        QAction* byColumn =
            sortMenu->addAction(players_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        byColumn->setObjectName(QString::fromLatin1(kNames[static_cast<std::size_t>(column)]));
        byColumn->setCheckable(true);
        byColumn->setActionGroup(choices);
        connect(byColumn, &QAction::triggered, this, [this, column] {
            order_->sortBy(static_cast<PlayerListModel::Column>(column));
            showOrder();
        });
    }
    sortMenu->addSeparator();
    fileOrderAction = sortMenu->addAction(QStringLiteral("Pořadí v souboru"));
    fileOrderAction->setObjectName(QStringLiteral("fileOrderAction"));
    fileOrderAction->setCheckable(true);
    fileOrderAction->setActionGroup(choices);
    connect(fileOrderAction, &QAction::triggered, this, [this] {
        order_->keepFileOrder();
        showOrder();
    });
    showOrder();
}

void TForm1::showOrder()
{
    const std::optional<PlayerListModel::Column> column = order_->sortedColumn();
    ListView1->showSortIndicator(column ? *column : -1, order_->sortOrder());
    const QList<QAction*> choices = sortMenu->actions();
    for (QAction* choice : choices)
        if (choice->isCheckable())
            choice->setChecked(choice == (column ? choices[*column] : fileOrderAction));
    // The selected player stays in sight wherever the order put it.
    if (const QModelIndex current = ListView1->currentIndex(); current.isValid())
        ListView1->scrollTo(current);
}

void TForm1::loadWhenShown(const QByteArray& encodedFile)
{
    loadWhenShown(QFile::decodeName(encodedFile));
    givenName_ = encodedFile;
}

void TForm1::loadWhenShown(const QString& file)
{
    givenName_.clear();
    Edit1->setText(file);
    if (isVisible())
        queueLoad();
    else
        loadOnShow_ = true;
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (liveOnShow_) {
        liveOnShow_ = false;
        loadOnShow_ = false;
        QMetaObject::invokeMethod(
            this, [this] { setLive(true); }, Qt::QueuedConnection);
    } else if (loadOnShow_) {
        loadOnShow_ = false;
        queueLoad();
    }
}

void TForm1::queueLoad()
{
    // After the events at hand, so that the window is up (or the drop has finished) when a box opens.
    QMetaObject::invokeMethod(this, &TForm1::LoadRoster, Qt::QueuedConnection);
}

QString TForm1::chooserStartFolder() const
{
    const QString name = Edit1->text();
    const QString folder = name.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(name).absolutePath());
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::currentPath();
}

void TForm1::chooseAndLoad()
{
    const std::optional<QString> chosen =
        chooseFile_(this, QStringLiteral("Otevřít soupis hráčů"), chooserStartFolder(),
                    {QStringLiteral("Soubory XML (*.xml)"), QStringLiteral("Všechny soubory (*)")});
    if (!chosen)
        return;
    Edit1->setText(*chosen);
    LoadRoster();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void TForm1::dragMoveEvent(QDragMoveEvent* event)
{
    if (droppedFile(event->mimeData(), event->possibleActions())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm1::dropEvent(QDropEvent* event)
{
    const std::optional<QString> file = droppedFile(event->mimeData(), event->possibleActions());
    if (!file) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    Edit1->setText(*file);
    // The drag source waits for the drop to finish; a failure box must not hold it up.
    queueLoad();
}

void TForm1::Button1Click([[maybe_unused]] QObject* sender)
{
    LoadRoster();
}

namespace {

// Why a load failed goes to standard error too, in the line that vardello-dump prints.
const roster::LoadResult& toldOnStandardError(const roster::LoadResult& load, const QByteArray& name)
{
    if (load.failed())
        std::fputs(failureLine(name.toStdString(), load.failureKind(), load.failureCause(), "vardello").c_str(),
                   stderr);
    return load;
}

} // namespace

void TForm1::LoadRoster()
{
    // Whatever this load reads, a fetch still running is no longer what the window waits for.
    fetcher_.cancel();
    busy_.reset();
    if (live_->isOn()) {
        live_->follow(encodedFileName());
        return;
    }
    // A plain load shows the file as it is; only the live view keeps the order chosen.
    order_->keepFileOrder();
    showOrder();
    const QByteArray name = encodedFileName();
    const fetch::RosterAddress address = fetch::RosterAddress::ofName(name);
    presenter_->clearList();
    switch (address.kind) {
    case fetch::RosterAddress::Kind::Web:
        busy_.emplace();
        fetchedName_ = name;
        fetcher_.fetch(address.url);
        return;
    case fetch::RosterAddress::Kind::Refused: {
        roster::LoadResult refused = roster::RosterReader::failed(
            roster::LoadError(address.reason.toStdString(), roster::LoadFailure::CannotOpen));
        toldOnStandardError(refused, name);
        presenter_->showLoad(std::move(refused), RosterOrigin::Address);
        return;
    }
    case fetch::RosterAddress::Kind::FileName:
        break;
    }
    // A large roster takes a second or two to read and show; however the load ends, the cursor
    // is the user's again after it.
    struct Idle {
        std::optional<BusyCursor>& busy;
        ~Idle() { busy.reset(); }
    } idle{busy_};
    busy_.emplace();
    roster::LoadResult load = XMLDocument1.load(address.localName.toStdString());
    toldOnStandardError(load, name);
    presenter_->showLoad(std::move(load));
}

void TForm1::showFetched(const fetch::FetchResult& fetched)
{
    busy_.reset();
    roster::LoadResult load = fetch::loadFetched(fetched);
    toldOnStandardError(load, fetchedName_);
    presenter_->showLoad(std::move(load), RosterOrigin::Address);
}

void TForm1::setTlsConfiguration(const QSslConfiguration& configuration)
{
    fetcher_.setTlsConfiguration(configuration);
    live_->setTlsConfiguration(configuration);
}

void TForm1::setFetchLimits(fetch::Fetcher::Limits limits)
{
    fetcher_.setLimits(limits);
    live_->setFetchLimits(limits);
}

void TForm1::setPollTiming(follow::RosterPoller::Timing timing)
{
    live_->setPollTiming(timing);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    fetcher_.cancel();
    busy_.reset();
    // The history window is a window of its own (no box over this one holds it), so it would
    // keep the program running; it closes with the main window.
    if (HistoryWindow* history = history_->historyWindow())
        history->close();
    QWidget::closeEvent(event);
}

void TForm1::setLive(bool on)
{
    if (on && !isLive())
        live_->follow(encodedFileName());
    else if (!on && isLive())
        live_->stop();
    liveAction->setChecked(isLive());
    // The bells are part of the live view.
    delegate_->setWatchList(isLive() ? &history_->watched() : nullptr);
    ListView1->viewport()->update();
}

void TForm1::openListMenu(const QPoint& where)
{
    const QModelIndex under = ListView1->indexAt(where);
    menuPlayer_ = under.isValid() ? under.siblingAtColumn(PlayerListModel::Name).data(Qt::EditRole).toString()
                                  : QString();
    // Watching and the history belong to the live view; outside it they don't show.
    watchAction->setVisible(isLive() && under.isValid());
    historyAction->setVisible(history_->hasSession());
    countAlertAction->setVisible(isLive());
    downAlertAction->setVisible(isLive());
    fillRemoveAlertMenu();
    watchAction->setText((history_->watched().contains(menuPlayer_) ? QStringLiteral("Neupozorňovat: ")
                                                                    : QStringLiteral("Upozornit, až se připojí: ")) +
                         menuPlayer_);
    listMenu->popup(ListView1->viewport()->mapToGlobal(where));
}

void TForm1::watchPlayers(const QStringList& names)
{
    for (const QString& name : names)
        history_->setWatched(name, true);
}

void TForm1::setAlertRules(const follow::AlertRules& rules)
{
    history_->setAlertRules(rules);
}

const follow::AlertRules& TForm1::alertRules() const
{
    return history_->alertRules();
}

void TForm1::askForAlert(AlertDialog::Kind kind)
{
    // Not modal to the program: the live view goes on behind it.
    auto* dialog = new AlertDialog(kind, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        follow::AlertRules rules = history_->alertRules();
        if (dialog->kind() == AlertDialog::Kind::Count) {
            const follow::CountRule rule = dialog->countRule();
            if (std::find(rules.counts.begin(), rules.counts.end(), rule) == rules.counts.end())
                rules.counts.push_back(rule);
        } else {
            rules.down = dialog->down();
        }
        history_->setAlertRules(std::move(rules));
    });
    dialog->open();
}

void TForm1::fillRemoveAlertMenu()
{
    removeAlertMenu->clear();
    // A name's & would read as a shortcut's mark.
    const auto entryText = [](const QString& text) { return QString(text).replace(u'&', QStringLiteral("&&")); };
    int number = 0;
    for (const follow::AlertRuleEntry& entry : follow::ruleEntries(history_->alertRules())) {
        QAction* action = removeAlertMenu->addAction(entryText(entry.text));
        action->setObjectName(QStringLiteral("removeAlertAction%1").arg(number++));
        connect(action, &QAction::triggered, this, [this, entry] { history_->removeAlertRule(entry); });
    }
    for (const QString& name : history_->watched().names()) {
        QAction* action =
            removeAlertMenu->addAction(entryText(follow::namesLine(QStringLiteral("hráč "), {name})));
        action->setObjectName(QStringLiteral("removeAlertAction%1").arg(number++));
        connect(action, &QAction::triggered, this, [this, name] { history_->setWatched(name, false); });
    }
    // Greyed rather than gone, so that a user looking for it finds where it will be.
    removeAlertMenu->menuAction()->setVisible(isLive());
    removeAlertMenu->setEnabled(number > 0);
}

void TForm1::setNotificationBus(LiveHistory::BusConnector bus)
{
    notificationBus_ = std::move(bus);
}

void TForm1::showHistory()
{
    if (!history_->hasSession())
        return;
    history_->showWindow();
    // An export names the roster the session follows, as the box holds it.
    history_->historyWindow()->setRosterName(Edit1->text());
}

bool TForm1::isLive() const
{
    return live_->isOn();
}

void TForm1::setLiveTiming(follow::RosterFollower::Timing timing)
{
    live_->setTiming(timing);
}

bool TForm1::reloadLive()
{
    return live_->reloadNow();
}

void TForm1::recordInto(std::unique_ptr<follow::LoadRecorder> recorder)
{
    recorder_ = std::move(recorder);
    live_->recordInto(recorder_.get());
}

void TForm1::liveWhenShown()
{
    if (isVisible())
        setLive(true);
    else
        liveOnShow_ = true;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListView1->viewport()) {
        if (event->type() == QEvent::ChildPolished)
            if (auto* editor = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                editor->setAcceptDrops(false);
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ToolTip) {
        if (auto* label = qobject_cast<MnemonicLabel*>(watched)) {
            showLabelTip(*label, *static_cast<QHelpEvent*>(event));
            return true;
        }
    }
    if (event->type() == QEvent::Resize) {
        if (watched == scrollBox_->viewport() || watched == client_)
            arrangeAnchoredControls();
        else
            updateScrollRange(); // a label took a new size
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::showLabelTip(MnemonicLabel& label, QHelpEvent& event)
{
    // A label cut by the window's edge or ended in an ellipsis shows its whole text; the live
    // view's tooltip on the player count comes after it.
    const QWidget* visible = scrollBox_->viewport();
    const bool cut = label.isElided() ||
                     !visible->rect().contains(QRect(label.mapTo(visible, QPoint(0, 0)), label.size()));
    QStringList parts;
    if (cut && !label.text().isEmpty())
        parts.push_back(MnemonicLabel::resolveAmpersands(label.text()).text);
    if (!label.toolTip().isEmpty())
        parts.push_back(label.toolTip());
    const QString tip = parts.join(QStringLiteral("\n\n"));
    QToolTip::showText(event.globalPos(), tip, &label);
    event.setAccepted(!tip.isEmpty());
}

void TForm1::arrangeAnchoredControls()
{
    // Anchors follow the visible client area, not the scrolled extent.
    const QSize client = scrollBox_->viewport()->size();
    Button1->move(client.width() - kButtonRightGap - kButtonRect.width(), kButtonRect.top());
    // The edit box goes with the button, so that a wide list never runs under it.
    Edit1->move(client.width() - kEditRightGap - kEditRect.width(), kEditRect.top());
    ListView1->setGeometry(kListRect.left(), kListRect.top(),
                           std::max(0, client.width() - kListRightGap - kListRect.left()),
                           std::max(0, client.height() - kListBottomGap - kListRect.top()));
}

void TForm1::updateScrollRange()
{
    // Controls anchored left (the labels) count across, those anchored top (labels, edit
    // box, button) count down; the list, anchored on all sides, counts for neither.
    int right = 0;
    int bottom = std::max(kEditRect.bottom(), kButtonRect.bottom()) + 1;
    for (const MnemonicLabel* label : {Label1, Label2, Label3, Label4}) {
        right = std::max(right, label->geometry().right() + 1);
        bottom = std::max(bottom, label->geometry().bottom() + 1);
    }
    client_->setMinimumSize(right, bottom);
}

QByteArray TForm1::encodedFileName() const
{
    const QString text = Edit1->text();
    if (!givenName_.isEmpty() && text == QFile::decodeName(givenName_))
        return givenName_;
    return QFile::encodeName(text);
}
