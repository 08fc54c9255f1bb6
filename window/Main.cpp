#include "Main.h"

#include "FailureBox.h"
#include "LoadRoster.h"
#include "MnemonicLabel.h"
#include "PlayerItemDelegate.h"
#include "PlayerListModel.h"
#include "PlayerListView.h"
#include "WindowPlacement.h"

#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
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

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArrayView bytes(std::string_view text)
{
    return {text.data(), static_cast<qsizetype>(text.size())};
}

int modelRow(roster::RowHandle row)
{
    return static_cast<int>(row);
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint),
      ImageClass(PictureList::classPictures()),
      ImageRace(PictureList::racePictures()),
      presentFailure_([this](const QString& message) { FailureBox::present(message, this); })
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

    Edit1 = new QLineEdit(QStringLiteral("vardello.xml"), client_);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(kEditRect);

    setTabOrder(Button1, ListView1);
    setTabOrder(ListView1, Edit1);
    Button1->setFocus();

    scrollBox_->viewport()->installEventFilter(this);
    client_->installEventFilter(this);
    for (MnemonicLabel* label : {Label1, Label2, Label3, Label4})
        label->installEventFilter(this);
    updateScrollRange();

    resize(kClientSize);
    // The stored place can lie partly off a small or strongly scaled screen.
    move(fitIntoScreen(QRect(kWindowPosition, frameSize()), availableScreenAreaAt(kWindowPosition)));
}

TForm1::~TForm1() = default;

void TForm1::setFailurePresenter(FailurePresenter presenter)
{
    presentFailure_ = std::move(presenter);
}

void TForm1::Button1Click([[maybe_unused]] QObject* sender)
{
    LoadRoster();
}

void TForm1::LoadRoster()
{
    roster::LoadRoster(*this, XMLDocument1);
    players_->showPendingRows();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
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

void TForm1::clearList()
{
    players_->clear();
}

std::string TForm1::fileName() const
{
    return QFile::encodeName(Edit1->text()).toStdString();
}

void TForm1::setLabel(roster::HeaderLabel label, std::string_view text)
{
    MnemonicLabel* const labels[] = {Label1, Label2, Label3, Label4};
    labels[static_cast<int>(label) - 1]->setText(fromUtf8(text));
}

roster::RowHandle TForm1::addRow()
{
    return static_cast<roster::RowHandle>(players_->appendRow());
}

void TForm1::setRowCaption(roster::RowHandle row, std::string_view text)
{
    players_->setCaption(modelRow(row), bytes(text));
}

void TForm1::addSubItem(roster::RowHandle row, std::string_view text)
{
    players_->addSubItem(modelRow(row), bytes(text));
}

void TForm1::setClassPicture(roster::RowHandle row, roster::PictureNumber picture)
{
    players_->setClassPicture(modelRow(row), picture);
}

void TForm1::setRacePicture(roster::RowHandle row, roster::PictureNumber picture)
{
    players_->setRacePicture(modelRow(row), picture);
}

void TForm1::showFailure(std::string_view message)
{
    // The rows added so far show behind the message.
    players_->showPendingRows();
    presentFailure_(fromUtf8(message));
}
