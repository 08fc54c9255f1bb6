#include "LiveView.h"

#include "LiveHistory.h"
#include "LoadRoster.h"
#include "MnemonicLabel.h"
#include "PlayerListModel.h"
#include "PlayerListView.h"
#include "RosterChanges.h"
#include "RosterView.h"
#include "Utf8Text.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace {

const QString kCaption = QStringLiteral("Vardello");
const QString kLiveCaption = QStringLiteral("Vardello — živě");
const QString kCannotLoadCaption = QStringLiteral("Vardello — živě — soubor nelze načíst");

// When the roster was written, as the history counts it; a file gone since it was read is
// counted as written now.
QDateTime rosterTime(const QString& path)
{
    const QDateTime written = QFileInfo(path).lastModified();
    return written.isValid() ? written : QDateTime::currentDateTime();
}

// The tooltip names this many players of each kind; the rest are counted.
constexpr std::size_t kNamesListed = 20;

void appendNames(QString& tip, const QString& heading, const std::vector<std::size_t>& rows, const LoadedNames& names)
{
    if (rows.empty())
        return;
    tip += u'\n' + heading;
    for (std::size_t i = 0; i < rows.size() && i < kNamesListed; ++i)
        tip += QStringLiteral("\n    ") + fromUtf8(names[rows[i]]);
    if (rows.size() > kNamesListed)
        tip += QStringLiteral("\n    … (+%1)").arg(rows.size() - kNamesListed);
}

// The rows of `after` that stand where the `marked` rows of `before` went: each mark moves to the
// same name's same occurrence (the first Alena stays the first Alena).
std::vector<std::size_t> marksMoved(const std::vector<std::size_t>& marked, const LoadedNames& before,
                                    const LoadedNames& after)
{
    if (marked.empty())
        return {};
    std::vector<bool> isMarked(before.size());
    for (std::size_t row : marked)
        isMarked[row] = true;
    std::unordered_map<std::string_view, std::vector<std::size_t>> marksByName; // their occurrences
    std::unordered_map<std::string_view, std::size_t> seen;
    for (std::size_t row = 0; row < before.size(); ++row) {
        const std::size_t occurrence = seen[before[row]]++;
        if (isMarked[row])
            marksByName[before[row]].push_back(occurrence);
    }
    std::vector<std::size_t> moved;
    seen.clear();
    for (std::size_t row = 0; row < after.size(); ++row) {
        const std::size_t occurrence = seen[after[row]]++;
        const auto found = marksByName.find(after[row]);
        if (found != marksByName.end() &&
            std::find(found->second.begin(), found->second.end(), occurrence) != found->second.end())
            moved.push_back(row);
    }
    return moved;
}

} // namespace

// A load run off-screen: what it would have done to the labels and the list, and whether it
// failed. Its rows wait in a model of their own until they are shown.
class LiveView::Recording : public roster::RosterView {
public:
    PlayerListModel rows;
    LoadedNames names;
    std::array<std::optional<QString>, 4> labels;
    std::string file;
    bool failed = false;

    void clearList() override
    {
        rows.clear();
        names.clear();
        labels = {};
        failed = false;
    }
    [[nodiscard]] std::string fileName() const override { return file; }
    void setLabel(roster::HeaderLabel label, std::string_view text) override
    {
        labels[static_cast<std::size_t>(label) - 1] = fromUtf8(text);
    }
    [[nodiscard]] roster::RowHandle addRow() override
    {
        const int row = rows.appendRow();
        names.append();
        return static_cast<roster::RowHandle>(row);
    }
    void setRowCaption(roster::RowHandle row, std::string_view text) override
    {
        rows.setCaption(static_cast<int>(row), utf8Bytes(text));
        names.set(row, text);
    }
    void addSubItem(roster::RowHandle row, std::string_view text) override
    {
        rows.addSubItem(static_cast<int>(row), utf8Bytes(text));
    }
    void setClassPicture(roster::RowHandle row, roster::PictureNumber picture) override
    {
        rows.setClassPicture(static_cast<int>(row), picture);
    }
    void setRacePicture(roster::RowHandle row, roster::PictureNumber picture) override
    {
        rows.setRacePicture(static_cast<int>(row), picture);
    }
    // Whether the failure is shown is decided once the retries are spent.
    void showFailure(std::string_view) override { failed = true; }
};

LiveView::LiveView(Screen screen, QObject* parent)
    : QObject(parent), screen_(std::move(screen)), staged_(std::make_unique<Recording>()),
      follower_([this] { return attempt(); })
{
    connect(&follower_, &follow::RosterFollower::failed, this, &LiveView::showFailed);
    connect(screen_.list, &PlayerListView::editingEnded, this, [this] {
        // After the view has finished closing its editor, not in the middle of it.
        QTimer::singleShot(0, this, [this] { follower_.resume(); });
    });
}

LiveView::~LiveView() = default;

void LiveView::setTiming(follow::RosterFollower::Timing timing)
{
    follower_.setTiming(timing);
}

bool LiveView::isOn() const
{
    return follower_.isFollowing();
}

void LiveView::follow(const QString& fileName)
{
    if (!isOn() || follower_.path() != QFileInfo(fileName).absoluteFilePath()) {
        shownNames_.clear();
        sessionHasGood_ = false;
        marked_.clear();
        screen_.rows->clearJoined();
        screen_.labels[3]->setToolTip(QString());
        cannotLoad_ = false;
        boxShownSinceGood_ = false;
        if (screen_.history)
            screen_.history->startSession();
    }
    follower_.start(fileName);
    updateCaption();
}

void LiveView::stop()
{
    follower_.stop();
    marked_.clear();
    screen_.rows->clearJoined();
    screen_.labels[3]->setToolTip(QString());
    cannotLoad_ = false;
    updateCaption();
}

bool LiveView::reloadNow()
{
    if (!isOn())
        return false;
    const follow::Attempt result = attempt();
    if (result == follow::Attempt::Failed)
        showFailed();
    return result == follow::Attempt::Loaded;
}

follow::Attempt LiveView::attempt()
{
    // A reload would close the editor and throw the typed name away.
    if (screen_.list->isEditing()) {
        emit reloadDeferred();
        return follow::Attempt::Deferred;
    }
    staged_->file = QFile::encodeName(follower_.path()).toStdString();
    roster::LoadRoster(*staged_, *screen_.document);
    if (staged_->failed)
        return follow::Attempt::Failed;
    show(true);
    return follow::Attempt::Loaded;
}

void LiveView::showFailed()
{
    if (screen_.history)
        screen_.history->recordFailure(rosterTime(follower_.path()));
    if (!sessionHasGood_)
        show(false); // as a load by the button would have left it
    cannotLoad_ = true;
    updateCaption();
    if (boxOpen_ || boxShownSinceGood_)
        return;
    boxShownSinceGood_ = true;
    // Shown once the follower is done with this attempt: the box waits in an event loop of its own.
    QTimer::singleShot(0, this, [this] {
        if (!isOn())
            return;
        boxOpen_ = true;
        screen_.presentFailure(fromUtf8(roster::kFailureMessage));
        boxOpen_ = false;
    });
}

void LiveView::show(bool loaded)
{
    PlayerListView& list = *screen_.list;
    PlayerListModel& rows = *screen_.rows;

    // Where the user is, by the names the rows were loaded with (an edited name doesn't count).
    // Before the session's first load the rows on screen are not its own and have no such names.
    const auto nameOf = [&](int row) -> std::string {
        if (static_cast<std::size_t>(row) < shownNames_.size())
            return std::string(shownNames_[static_cast<std::size_t>(row)]);
        return rows.index(row, PlayerListModel::Name).data(Qt::EditRole).toString().toStdString();
    };
    std::optional<std::string> selected;
    if (const QModelIndexList chosen = list.selectionModel()->selectedIndexes(); !chosen.isEmpty())
        selected = nameOf(chosen.front().row());
    const int topRow = list.indexAt(QPoint(0, 0)).row();
    std::optional<std::string> top;
    if (topRow >= 0)
        top = nameOf(topRow);
    const int across = list.horizontalScrollBar()->value();

    if (loaded) {
        follow::RosterChanges changes;
        if (sessionHasGood_ && !shownNames_.sameAs(staged_->names))
            changes = markChanges();
        else if (!sessionHasGood_)
            marked_.clear();
        keepMarks();
        recordLoad(changes);
        sessionHasGood_ = true;
        cannotLoad_ = false;
        boxShownSinceGood_ = false;
    }
    for (std::size_t i = 0; i < screen_.labels.size(); ++i)
        if (staged_->labels[i])
            screen_.labels[i]->setText(*staged_->labels[i]);
    rows.replaceWith(staged_->rows);
    shownNames_.swap(staged_->names);

    const auto rowOf = [&](const std::string& name) {
        const std::size_t row = shownNames_.find(name);
        return row < shownNames_.size() ? static_cast<int>(row) : -1;
    };
    // The selection first: making a row current scrolls it into sight, which the top row then overrides.
    if (selected) {
        if (const int row = rowOf(*selected); row >= 0)
            list.selectionModel()->setCurrentIndex(rows.index(row, PlayerListModel::Name),
                                                   QItemSelectionModel::ClearAndSelect);
    }
    if (top && rows.rowCount() > 0) {
        int row = rowOf(*top);
        if (row < 0)
            row = std::min(topRow, rows.rowCount() - 1);
        list.scrollTo(rows.index(row, PlayerListModel::Name), QAbstractItemView::PositionAtTop);
    }
    list.horizontalScrollBar()->setValue(across);
    if (loaded)
        updateCaption();
}

follow::RosterChanges LiveView::markChanges()
{
    follow::RosterChanges changes = follow::compareRosters(shownNames_.views(), staged_->names.views());
    if (changes.empty()) {
        // The same players in another order keep their marks.
        marked_ = marksMoved(marked_, shownNames_, staged_->names);
        return changes;
    }
    marked_ = changes.joined;
    QString tip =
        QStringLiteral("Připojili se: %1, odpojili se: %2").arg(changes.joined.size()).arg(changes.left.size());
    appendNames(tip, QStringLiteral("Připojili se:"), changes.joined, staged_->names);
    appendNames(tip, QStringLiteral("Odpojili se:"), changes.left, shownNames_);
    screen_.labels[3]->setToolTip(tip);
    return changes;
}

void LiveView::recordLoad(const follow::RosterChanges& changes)
{
    if (!screen_.history)
        return;
    // Before the names are swapped: the joined are the new load's rows, the left the old one's.
    QStringList joined;
    joined.reserve(static_cast<qsizetype>(changes.joined.size()));
    for (std::size_t row : changes.joined)
        joined.push_back(fromUtf8(staged_->names[row]));
    QStringList left;
    left.reserve(static_cast<qsizetype>(changes.left.size()));
    for (std::size_t row : changes.left)
        left.push_back(fromUtf8(shownNames_[row]));
    screen_.history->recordLoad(rosterTime(follower_.path()), static_cast<int>(staged_->names.size()), joined, left);
}

void LiveView::keepMarks()
{
    for (std::size_t row : marked_)
        staged_->rows.setJoined(static_cast<int>(row));
}

void LiveView::updateCaption()
{
    if (!isOn())
        screen_.window->setWindowTitle(kCaption);
    else
        screen_.window->setWindowTitle(cannotLoad_ ? kCannotLoadCaption : kLiveCaption);
}
