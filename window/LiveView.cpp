#include "LiveView.h"

#include "Captions.h"
#include "FailureBox.h"
#include "FailureLine.h"
#include "LoadFigures.h"
#include "LiveHistory.h"
#include "LoadRecorder.h"
#include "PlayerListView.h"
#include "RosterAddress.h"
#include "RosterPresenter.h"
#include "Utf8Text.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

const QString kCaption = QStringLiteral("Vardello");
const QString kLiveCaption = QStringLiteral("Vardello — živě");

// The time of day, with the date in front when it is not today.
QString writtenAt(roster::LoadResult::Time time)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    if (local.date() == QDate::currentDate())
        return local.toString(QStringLiteral("HH:mm:ss"));
    return local.toString(QStringLiteral("d. M. yyyy HH:mm:ss"));
}

QDateTime dateTimeOf(roster::LoadResult::Time time)
{
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// When the roster of a load was written, as the history counts it: a load that found no file
// is counted as written when it was tried.
QDateTime rosterTime(const std::optional<roster::LoadResult::Time>& modified)
{
    return modified ? dateTimeOf(*modified) : QDateTime::currentDateTime();
}

} // namespace

LiveView::LiveView(Screen screen, QObject* parent)
    : QObject(parent), screen_(std::move(screen)), loop_(*this, *screen_.document)
{
    connect(screen_.list, &PlayerListView::editingEnded, this, [this] {
        // After the view has finished closing its editor, not in the middle of it.
        QTimer::singleShot(0, this, [this] { loop_.resume(); });
    });
}

LiveView::~LiveView() = default;

void LiveView::setTiming(follow::RosterFollower::Timing timing)
{
    loop_.setTiming(timing);
}

void LiveView::setPollTiming(follow::RosterPoller::Timing timing)
{
    loop_.setPollTiming(timing);
}

void LiveView::setTlsConfiguration(const QSslConfiguration& configuration)
{
    loop_.setTlsConfiguration(configuration);
}

void LiveView::setFetchLimits(fetch::Fetcher::Limits limits)
{
    loop_.setFetchLimits(limits);
}

bool LiveView::isOn() const
{
    return loop_.isOn();
}

void LiveView::sessionStarted()
{
    shownModified_.reset();
    screen_.presenter->clearMarks();
    cannotLoad_.clear();
    boxShownSinceGood_ = false;
    if (screen_.history)
        screen_.history->startSession();
}

void LiveView::follow(const QByteArray& name)
{
    followedName_ = name.toStdString();
    // A refused address is followed as the file name it would otherwise be, which fails.
    const fetch::RosterAddress address = fetch::RosterAddress::parse(QFile::decodeName(name));
    origin_ = address.kind == fetch::RosterAddress::Kind::Web ? RosterOrigin::Address : RosterOrigin::File;
    if (address.kind == fetch::RosterAddress::Kind::Web) {
        loop_.poll(address.url);
        updateCaption();
        return;
    }
    // A file: address names its file; any other name stays the bytes it was given.
    const bool fromAddress =
        address.kind == fetch::RosterAddress::Kind::FileName && address.fileName != QFile::decodeName(name);
    loop_.followFile(fromAddress ? QFile::encodeName(address.fileName) : name);
    updateCaption();
}

void LiveView::stop()
{
    if (loop_.isOn() && screen_.history)
        screen_.history->endSession(QDateTime::currentDateTime());
    loop_.stop();
    screen_.presenter->clearMarks();
    cannotLoad_.clear();
    updateCaption();
}

bool LiveView::reloadNow()
{
    return loop_.reloadNow();
}

bool LiveView::readyForLoad()
{
    // A reload would close the editor and throw the typed name away.
    if (!screen_.list->isEditing())
        return true;
    emit reloadDeferred();
    return false;
}

std::vector<std::size_t> LiveView::marks() const
{
    return screen_.presenter->marks();
}

void LiveView::loaded(follow::LiveSession::SharedLoad load, const follow::LiveSession::Reload& reload)
{
    shownModified_ = load->modified();
    // On screen first, which lets go of the rows it replaces: the history's lists of who came and
    // went are then made beside one load, not two.
    screen_.presenter->showReload(load, &reload, origin_);
    recordLoad(*load, reload);
    record(*load, load);
    cannotLoad_.clear();
    boxShownSinceGood_ = false;
    closeFailureBox();
    updateCaption();
}

void LiveView::recordLoad(const roster::LoadResult& load, const follow::LiveSession::Reload& reload)
{
    if (!screen_.history)
        return;
    QStringList joined;
    joined.reserve(static_cast<qsizetype>(reload.changes.joined.size()));
    for (std::size_t row : reload.changes.joined)
        joined.push_back(fromUtf8(load.caption(row)));
    QStringList left;
    left.reserve(static_cast<qsizetype>(reload.leftNames.size()));
    for (std::string_view name : reload.leftNames)
        left.push_back(fromUtf8(name));
    screen_.history->recordLoad(rosterTime(load.modified()), static_cast<int>(load.rowCount()), joined, left,
                                follow::loadFigures(load));
}

void LiveView::record(const roster::LoadResult& load, const follow::LiveSession::SharedLoad& held)
{
    if (!recorder_)
        return;
    if (const std::optional<std::string> fault =
            recorder_->record(followedName_, load, held))
        std::fputs(("vardello: " + *fault + "\n").c_str(), stderr);
}

void LiveView::failed(roster::LoadResult failure)
{
    cannotLoad_ = failureMark(failure, origin_);
    std::fputs(
        failureLine(followedName_, failure.failureKind(), failure.failureCause(), "vardello").c_str(), stderr);
    record(failure);
    if (screen_.history)
        screen_.history->recordFailure(rosterTime(failure.modified()), cannotLoad_);
    if (!loop_.hasGood()) {
        // As a load by the button would have left it.
        screen_.presenter->showReload(std::make_shared<const roster::LoadResult>(std::move(failure)), nullptr, origin_);
    } else {
        screen_.presenter->showFailure(failure, origin_);
    }
    updateCaption();
    emit reloadFailed();
    if (boxOpen_ || boxShownSinceGood_)
        return;
    boxShownSinceGood_ = true;
    // Shown once the loop is done with this attempt: the box waits in an event loop of its own.
    QTimer::singleShot(0, this, [this] {
        if (!isOn())
            return;
        boxOpen_ = true;
        screen_.presentFailure(fromUtf8(present::kFailureMessage));
        boxOpen_ = false;
    });
}

void LiveView::closeFailureBox()
{
    // The file can be read again: a box saying it can't would tell an old story.
    if (!boxOpen_)
        return;
    for (FailureBox* box : screen_.window->findChildren<FailureBox*>())
        if (box->isVisible())
            box->done(QMessageBox::Ok);
}

void LiveView::updateCaption()
{
    if (!isOn()) {
        screen_.window->setWindowTitle(kCaption);
        return;
    }
    QString caption = kLiveCaption;
    if (shownModified_)
        caption += QStringLiteral(" — ") + writtenAt(*shownModified_);
    if (!cannotLoad_.isEmpty())
        caption += QStringLiteral(" — ") + cannotLoad_;
    screen_.window->setWindowTitle(caption);
}
