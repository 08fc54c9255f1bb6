#include "Main.h"

#include "FailureBox.h"
#include "FileDialog.h"
#include "LiveView.h"
#include "LoadError.h"
#include "LoadRoster.h"
#include "MnemonicLabel.h"
#include "PlayerItemDelegate.h"
#include "PlayerListModel.h"
#include "PlayerListView.h"
#include "FetchedRoster.h"
#include "Recording.h"
#include "RosterAddress.h"
#include "RosterPresenter.h"
#include "WindowPlacement.h"

#include <QChildEvent>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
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

constexpr std::array<int, PlayerListModel::ColumnCount> kColumnWidths{100, 50, 50, 50, 50};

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
    ListView1->setModel(players_);
    ListView1->setItemDelegate(new PlayerItemDelegate(ImageRace, ImageClass, ListView1));
    for (int column = 0; column < PlayerListModel::ColumnCount; ++column)
        ListView1->header()->resizeSection(column, kColumnWidths[static_cast<std::size_t>(column)]);

    connect(&fetcher_, &fetch::Fetcher::finished, this, &TForm1::showFetched);

    Edit1 = new QLineEdit(QStringLiteral("vardello.xml"), client_);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(kEditRect);

    presenter_ = std::make_unique<RosterPresenter>(
        RosterPresenter::Screen{{Label1, Label2, Label3, Label4}, players_, ListView1},
        [this](const QString& message) { presentFailure_(message); });

    LiveView::Screen screen;
    screen.window = this;
    screen.presenter = presenter_.get();
    screen.list = ListView1;
    screen.document = &XMLDocument1;
    screen.presentFailure = [this](const QString& message) { presentFailure_(message); };
    live_ = std::make_unique<LiveView>(std::move(screen), this);
    live_->setObjectName(QStringLiteral("liveView"));
    auto* liveShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    liveShortcut->setObjectName(QStringLiteral("liveShortcut"));
    liveShortcut->setAutoRepeat(false); // a held key switches once
    connect(liveShortcut, &QShortcut::activated, this, [this] { setLive(!isLive()); });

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

TForm1::~TForm1() = default;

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

    auto* load = new QShortcut(QKeySequence(Qt::Key_F5), this);
    load->setObjectName(QStringLiteral("loadShortcut"));
    auto* open = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    open->setObjectName(QStringLiteral("openShortcut"));
    for (QShortcut* shortcut : {load, open}) {
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(false); // a held key loads once
    }
    connect(load, &QShortcut::activated, this, [this] { Button1Click(Button1); });
    connect(open, &QShortcut::activated, this, &TForm1::chooseAndLoad);

    // The window takes every drop itself: the edit box would take text and the
    // list's editor a name, so a drop would mean something else on each.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAcceptDrops(false);
    setAcceptDrops(true);
    ListView1->viewport()->installEventFilter(this); // for the in-place editors it creates later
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

void TForm1::LoadRoster()
{
    // Whatever this load reads, a fetch still running is no longer what the window waits for.
    fetcher_.cancel();
    busy_.reset();
    if (live_->isOn()) {
        live_->follow(encodedFileName());
        return;
    }
    const fetch::RosterAddress address = fetch::RosterAddress::parse(Edit1->text());
    presenter_->clearList();
    switch (address.kind) {
    case fetch::RosterAddress::Kind::Web:
        busy_.emplace();
        fetcher_.fetch(address.url);
        return;
    case fetch::RosterAddress::Kind::Refused: {
        roster::Recording refused(encodedFileName().toStdString());
        roster::FailLoad(refused, roster::LoadError(address.reason.toStdString(), roster::LoadFailure::CannotOpen));
        presenter_->showLoad(std::move(refused));
        return;
    }
    case fetch::RosterAddress::Kind::FileName:
        break;
    }
    // A file: address names its file; any other name stays the bytes it was given.
    const bool fromAddress = address.fileName != Edit1->text();
    const QByteArray fileName = fromAddress ? QFile::encodeName(address.fileName) : encodedFileName();
    presenter_->showLoad(roster::recordLoad(XMLDocument1, fileName.toStdString()));
}

void TForm1::showFetched(const fetch::FetchResult& fetched)
{
    busy_.reset();
    presenter_->showLoad(fetch::recordFetch(XMLDocument1, fetched, encodedFileName().toStdString()));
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
    QWidget::closeEvent(event);
}

void TForm1::setLive(bool on)
{
    if (on == isLive())
        return;
    if (on)
        live_->follow(encodedFileName());
    else
        live_->stop();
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
    if (event->type() == QEvent::Resize) {
        if (watched == scrollBox_->viewport() || watched == client_)
            arrangeAnchoredControls();
        else
            updateScrollRange(); // a label took a new size
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::arrangeAnchoredControls()
{
    // Anchors follow the visible client area, not the scrolled extent.
    const QSize client = scrollBox_->viewport()->size();
    Button1->move(client.width() - kButtonRightGap - kButtonRect.width(), kButtonRect.top());
    ListView1->setGeometry(kListRect.left(), kListRect.top(),
                           std::max(0, client.width() - kListRightGap - kListRect.left()),
                           std::max(0, client.height() - kListBottomGap - kListRect.top()));
}

void TForm1::updateScrollRange()
{
    // Controls anchored left (labels, edit box) count across, those anchored top (labels,
    // edit box, button) count down; the list, anchored on all sides, counts for neither.
    int right = Edit1->geometry().right() + 1;
    int bottom = std::max(Edit1->geometry().bottom(), kButtonRect.bottom()) + 1;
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
