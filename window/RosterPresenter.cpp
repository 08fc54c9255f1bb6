#include "RosterPresenter.h"

#include "MnemonicLabel.h"
#include "PlayerListModel.h"
#include "PlayerListView.h"
#include "Utf8Text.h"

#include <QCursor>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <optional>
#include <string>

namespace {

// The tooltip names this many players of each kind; the rest are counted.
constexpr std::size_t kNamesListed = 20;

template <typename NameOf>
void appendNames(QString& tip, const QString& heading, std::size_t count, NameOf nameOf)
{
    if (count == 0)
        return;
    tip += u'\n' + heading;
    for (std::size_t i = 0; i < count && i < kNamesListed; ++i)
        tip += QStringLiteral("\n    ") + fromUtf8(nameOf(i));
    if (count > kNamesListed)
        tip += QStringLiteral("\n    … (+%1)").arg(count - kNamesListed);
}

// The first row of that name in the load, or -1.
int rowOf(const roster::Recording& load, std::string_view name)
{
    for (std::size_t row = 0; row < load.rowCount(); ++row)
        if (load.caption(row) == name)
            return static_cast<int>(row);
    return -1;
}

} // namespace

RosterPresenter::RosterPresenter(Screen screen, FailurePresenter presentFailure)
    : screen_(screen), presentFailure_(std::move(presentFailure))
{
}

void RosterPresenter::clearList()
{
    screen_.rows->clear();
}

void RosterPresenter::showLabels(const roster::Recording& load)
{
    for (std::size_t i = 0; i < screen_.labels.size(); ++i)
        if (const auto& text = load.labels()[i])
            screen_.labels[i]->setText(clippedForDisplay(fromUtf8(*text)));
}

void RosterPresenter::showLoad(roster::Recording load)
{
    showLabels(load);
    const std::optional<std::string> failure = load.failure();
    marks_ = {};
    screen_.rows->show(std::move(load));
    if (failure)
        presentFailure_(fromUtf8(*failure));
}

void RosterPresenter::showReload(roster::Recording load, const follow::LiveSession::Reload* reload)
{
    PlayerListView& list = *screen_.list;
    PlayerListModel& rows = *screen_.rows;

    // Where the user is, by the names the rows were loaded with (an edited name doesn't count).
    const roster::Recording& before = rows.shown();
    std::optional<std::string> selected;
    if (const QModelIndexList chosen = list.selectionModel()->selectedIndexes(); !chosen.isEmpty())
        selected = std::string(before.caption(static_cast<std::size_t>(chosen.front().row())));
    const int topRow = list.indexAt(QPoint(0, 0)).row();
    std::optional<std::string> top;
    if (topRow >= 0)
        top = std::string(before.caption(static_cast<std::size_t>(topRow)));
    const int across = list.horizontalScrollBar()->value();

    if (reload) {
        // A copy into the old vector would keep its room, that of every player of a huge roster.
        marks_ = std::vector<std::size_t>(reload->marks);
        if (reload->compared && !reload->changes.empty()) {
            const auto& changes = reload->changes;
            QString tip = QStringLiteral("Připojili se: %1, odpojili se: %2")
                              .arg(changes.joined.size())
                              .arg(changes.left.size());
            appendNames(tip, QStringLiteral("Připojili se:"), changes.joined.size(),
                        [&](std::size_t i) { return load.caption(changes.joined[i]); });
            appendNames(tip, QStringLiteral("Odpojili se:"), reload->leftNames.size(),
                        [&](std::size_t i) { return std::string_view(reload->leftNames[i]); });
            setTip(tip);
        }
    }
    showLabels(load);
    rows.show(std::move(load));
    for (std::size_t row : marks_)
        rows.setJoined(static_cast<int>(row));

    const roster::Recording& after = rows.shown();
    // The selection first: making a row current scrolls it into sight, which the top row then overrides.
    if (selected) {
        if (const int row = rowOf(after, *selected); row >= 0)
            list.selectionModel()->setCurrentIndex(rows.index(row, PlayerListModel::Name),
                                                   QItemSelectionModel::ClearAndSelect);
    }
    if (top && rows.rowCount() > 0) {
        int row = rowOf(after, *top);
        if (row < 0)
            row = std::min(topRow, rows.rowCount() - 1);
        list.scrollTo(rows.index(row, PlayerListModel::Name), QAbstractItemView::PositionAtTop);
    }
    list.horizontalScrollBar()->setValue(across);
}

void RosterPresenter::clearMarks()
{
    marks_ = {};
    screen_.rows->clearJoined();
    setTip(QString());
}

void RosterPresenter::setTip(const QString& tip)
{
    MnemonicLabel& label = *screen_.labels[3];
    const QString old = label.toolTip();
    label.setToolTip(tip);
    // A tooltip already open over the label would go on showing the old players.
    if (QToolTip::isVisible() && !old.isEmpty() && QToolTip::text() == old) {
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(QCursor::pos(), tip, &label);
    }
}
