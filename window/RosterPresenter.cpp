#include "RosterPresenter.h"

#include "Captions.h"
#include "MnemonicLabel.h"
#include "PlayerListModel.h"
#include "PlayerListView.h"
#include "PlayerSortModel.h"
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
int rowOf(const roster::LoadResult& load, std::string_view name)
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

void RosterPresenter::showLabels(const roster::LoadResult& load)
{
    const present::Captions captions = present::labelCaptions(load);
    for (std::size_t i = 0; i < screen_.labels.size(); ++i)
        if (const auto& text = captions[i])
            screen_.labels[i]->setText(clippedForDisplay(fromUtf8(*text)));
}

void RosterPresenter::showLoad(roster::LoadResult load, RosterOrigin origin)
{
    showLabels(load);
    const bool failed = load.failed();
    marks_ = std::vector<std::size_t>();
    screen_.list->setNote(failureCause(load, origin));
    screen_.rows->show(std::move(load));
    // The box comes last: it waits for the user, with the labels and rows already on screen.
    if (failed)
        presentFailure_(fromUtf8(present::kFailureMessage));
}

void RosterPresenter::showReload(follow::LiveSession::SharedLoad shared, const follow::LiveSession::Reload* reload,
                                 RosterOrigin origin)
{
    const roster::LoadResult& load = *shared;
    PlayerListView& list = *screen_.list;
    PlayerListModel& rows = *screen_.rows;
    PlayerSortModel& order = *screen_.order;

    // Where the user is, by the names the rows were loaded with (an edited name doesn't count).
    // The list's rows stand in the order chosen, the recording's in the file's.
    const roster::LoadResult& before = rows.shown();
    const auto nameOf = [&](const QModelIndex& shown) {
        return std::string(before.caption(static_cast<std::size_t>(order.mapToSource(shown).row())));
    };
    std::optional<std::string> selected;
    if (const QModelIndexList chosen = list.selectionModel()->selectedIndexes(); !chosen.isEmpty())
        selected = nameOf(chosen.front());
    const QModelIndex topShown = list.indexAt(QPoint(0, 0));
    const int topRow = topShown.row();
    std::optional<std::string> top;
    if (topRow >= 0)
        top = nameOf(topShown);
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
                        [&](std::size_t i) { return reload->leftNames[i]; });
            setTip(tip);
        }
    }
    showCause(load, origin);
    showLabels(load);
    rows.show(std::move(shared));
    for (std::size_t row : marks_)
        rows.setJoined(static_cast<int>(row));

    const roster::LoadResult& after = rows.shown();
    // Where the first row of that name stands in the list, or an invalid index.
    const auto shownOf = [&](const std::string& name) {
        const int row = rowOf(after, name);
        return row >= 0 ? order.mapFromSource(rows.index(row, PlayerListModel::Name)) : QModelIndex();
    };
    // The selection first: making a row current scrolls it into sight, which the top row then overrides.
    if (selected) {
        if (const QModelIndex shown = shownOf(*selected); shown.isValid())
            list.selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect);
    }
    if (top && order.rowCount() > 0) {
        QModelIndex shown = shownOf(*top);
        if (!shown.isValid())
            shown = order.index(std::min(topRow, order.rowCount() - 1), PlayerListModel::Name);
        list.scrollTo(shown, QAbstractItemView::PositionAtTop);
    }
    list.horizontalScrollBar()->setValue(across);
}

void RosterPresenter::showFailure(const roster::LoadResult& failure, RosterOrigin origin)
{
    showCause(failure, origin);
}

void RosterPresenter::showCause(const roster::LoadResult& load, RosterOrigin origin)
{
    screen_.list->setNote(failureCause(load, origin));
    setFailureTip(load.failed() ? failureMark(load, origin) : QString());
}

void RosterPresenter::clearMarks()
{
    marks_ = std::vector<std::size_t>();
    screen_.rows->clearJoined();
    failureTip_.clear();
    setTip(QString());
}

void RosterPresenter::setFailureTip(const QString& line)
{
    if (line == failureTip_)
        return;
    failureTip_ = line;
    setTip(changesTip_);
}

void RosterPresenter::setTip(const QString& changes)
{
    changesTip_ = changes;
    QString tip = changes;
    if (!failureTip_.isEmpty()) {
        if (!tip.isEmpty())
            tip += QLatin1Char('\n');
        tip += failureTip_;
    }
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
