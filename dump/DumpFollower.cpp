/*
 * Turns the loads of one followed roster into records on the output, as text or as one JSON object
 * per line. The live loop calls back with a good load or a final failure; each is counted into the
 * metrics and the alerts first, because the notices that come back are part of the record. The
 * record is then built with the labels as they stood, the load is handed to the counting callback,
 * and the text is written. A timer adds records for notices that fall due between loads. Losing
 * the output, or reaching the first notice under --until-notified, stops the loop, and later steps
 * check for that.
 */
#include "DumpFollower.h"

#include "Captions.h"
#include "FailureLine.h"
#include "LoadFigures.h"
#include "MetricsExporter.h"
#include "QuitOnSignal.h"
#include "RosterChanges.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string_view>

namespace {

// Names as a JSON array.
template <typename Names>
void appendNames(std::string& out, const Names& names)
{
    // An empty list gives "[]", two names give ["A", "B"]. No quotes are added here, so
    // appendString has to supply them in the JsonLine format.
    out += '[';
    bool first = true;
    for (std::string_view name : names) {
        if (!first)
            out += ", ";
        first = false;
        DumpView::appendString(out, name, DumpView::Format::JsonLine);
    }
    out += ']';
}

// What a JSON record adds to the object of its load.
template <typename Joined, typename Left>
std::string changeFields(const Joined& joined, const Left& left)
{
    // Field texts in this file begin with ", " so that they can be strung together behind members
    // already in the object. deadlineReached() relies on those two characters.
    std::string fields = R"(, "joined": )";
    appendNames(fields, joined);
    fields += R"(, "left": )";
    appendNames(fields, left);
    return fields;
}

// When the roster was written, in local time with its offset from UTC (ISO 8601), or null.
std::string modifiedField(const std::optional<roster::LoadResult::Time>& time)
{
    std::string field = R"(, "modified": )";
    if (!time)
        return field + "null";
    // Cut to whole seconds, since the stamp has no smaller part.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::seconds>(*time));
    std::tm local{};
    char text[40];
    // strftime returns 0 when the text doesn't fit, and the buffer's content is then undefined, so
    // that case gives null just as a failed conversion does.
    if (!localtime_r(&seconds, &local) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0)
        return field + "null";
    // For example "2024-05-01T12:30:00+0200" has 24 characters; the colon goes in at position 22
    // and makes the end "+02:00".
    std::string stamp(text);
    // strftime gives +0100; ISO 8601's extended form, like the rest of the stamp, wants +01:00.
    if (stamp.size() >= 5)
        stamp.insert(stamp.size() - 2, 1, ':');
    field += '"';
    field += stamp;
    field += '"';
    return field;
}

// One text line per name, led by `lead`.
template <typename Names>
void appendLines(std::string& out, std::string_view lead, const Names& names)
{
    for (std::string_view name : names) {
        out += lead;
        DumpView::appendString(out, name, DumpView::Format::Text);
        out += '\n';
    }
}

} // namespace

// loop_ is built before the alerts and the timer, which are declared after it, so it must not call
// back into this object while it is being constructed.
DumpFollower::DumpFollower(Format format, std::string fileName, roster::RosterReader& document, std::FILE* out,
                           std::function<void()> onOutputLost)
    : format_(format), fileName_(std::move(fileName)), out_(out), onOutputLost_(std::move(onOutputLost)),
      loop_(*this, document)
{
    // One firing per arming: armDeadline() sets the next one from what the alerts then say.
    deadline_.setSingleShot(true);
    deadline_.callOnTimeout([this] { deadlineReached(); });
}

// Only the address is kept, so the exporter must outlive the loads counted into it.
void DumpFollower::exportTo(dumpmetrics::MetricsExporter& exporter, std::size_t index)
{
    exporter_ = &exporter;
    exportIndex_ = index;
}

void DumpFollower::alert(follow::AlertRules rules, const QString& fallbackName, bool untilNotified,
                         std::function<void()> onNotified)
{
    // Whether alerts_ holds a value is what turns the notices on, in the records as well as in the
    // timer.
    alerts_.emplace(std::move(rules), fallbackName);
    untilNotified_ = untilNotified;
    onNotified_ = std::move(onNotified);
}

namespace {

// Bytes that are not valid UTF-8 become replacement characters here, so these names serve the
// notices and not the records, which use the original bytes.
QStringList qtNames(const auto& names)
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(names.size()));
    for (std::string_view name : names)
        out.push_back(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    return out;
}

} // namespace

// A null `good` means a failed load. Call it once per load that counts: it adds to the exporter
// and moves the alerts' state on.
std::vector<follow::Notice> DumpFollower::countIn(const roster::LoadResult* good,
                                                  const std::vector<std::string_view>& joined,
                                                  const follow::LoadedNames& left)
{
    // Taken once, so that the metrics and the alerts date the load alike.
    const QDateTime at = QDateTime::currentDateTime();
    const follow::LoadFigures figures = good ? follow::loadFigures(*good) : follow::LoadFigures{};
    if (exporter_) {
        dumpmetrics::LoadForMetrics counted;
        counted.ok = good != nullptr;
        counted.atMs = at.toMSecsSinceEpoch();
        if (good) {
            // A roster without a known time leaves the field at its default.
            if (const auto& modified = good->modified())
                counted.rosterModifiedMs =
                    std::chrono::duration_cast<std::chrono::milliseconds>(modified->time_since_epoch()).count();
            for (std::string_view name : good->names())
                counted.names.emplace_back(name);
            counted.playersReported = figures.playersReported;
            counted.playerLimit = figures.playerLimit;
            counted.joined = joined.size();
            counted.left = left.size();
        }
        exporter_->record(exportIndex_, counted);
    }
    // The metrics are done by now; they don't depend on any rule being set.
    if (!alerts_)
        return {};
    follow::Alerts::Load load;
    load.at = at;
    load.server = figures.server;
    load.ok = good != nullptr;
    if (good) {
        load.players = static_cast<qint64>(good->rowCount());
        load.limit = figures.playerLimit;
        load.joined = qtNames(joined);
        load.left = qtNames(left);
    }
    std::vector<follow::Notice> notices = alerts_->take(load);
    // The load may have set, moved or cleared the next deadline, so the timer is armed anew after
    // take().
    armDeadline();
    return notices;
}

// Without rules the key is left out altogether; with rules and nothing to tell it is ", "notices":
// []", so a reader can tell the two apart.
std::string DumpFollower::noticesField(const std::vector<follow::Notice>& notices) const
{
    if (!alerts_)
        return {};
    std::string field = R"(, "notices": )";
    // The strings are kept in a vector because appendNames only views them, and a temporary would
    // be gone by then.
    std::vector<std::string> lines;
    for (const follow::Notice& notice : notices)
        lines.push_back(notice.oneLine().toStdString());
    appendNames(field, lines);
    return field;
}

void DumpFollower::appendNoticeLines(std::string& record, const std::vector<follow::Notice>& notices)
{
    for (const follow::Notice& notice : notices) {
        record += "Notice: ";
        DumpView::appendString(record, notice.oneLine().toStdString(), DumpView::Format::Text);
        record += '\n';
    }
}

void DumpFollower::armDeadline()
{
    const std::optional<QDateTime> next = alerts_ ? alerts_->nextDeadline() : std::nullopt;
    if (!next) {
        deadline_.stop();
        return;
    }
    // Starting a running timer replaces its old time. A deadline 250 ms in the past gives -250,
    // raised to 0, so it fires on the next turn of the event loop.
    deadline_.start(std::chrono::milliseconds(std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(*next))));
}

void DumpFollower::deadlineReached()
{
    // write() stops the loop but not this timer, so a firing can still arrive after the output was
    // lost; it is dropped here.
    if (!alerts_ || !loop_.isOn())
        return;
    const std::vector<follow::Notice> notices = alerts_->elapse(QDateTime::currentDateTime());
    // Armed before the early return, so that a firing which brings no notice doesn't end the
    // waiting for later ones.
    armDeadline();
    if (notices.empty())
        return;
    std::string record;
    if (format_ == Format::Json) {
        record = "{";
        // The leading ", " is cut off because nothing stands before the first field: {"notices":
        // [...]}, or {"roster": "a", "notices": [...]} when named. The check on alerts_ above
        // ensures the text isn't empty.
        record += withName(noticesField(notices)).substr(2);
        record += "}\n";
    } else {
        appendNoticeLines(record, notices);
    }
    write(record);
    // Comes after the write, so the notice that ends the watch has gone out. If the write failed,
    // the loop is off and onNotified_ isn't called on top of onOutputLost_.
    noticesWritten(notices);
}

void DumpFollower::noticesWritten(const std::vector<follow::Notice>& notices)
{
    if (notices.empty() || !untilNotified_ || !loop_.isOn())
        return;
    loop_.stop();
    deadline_.stop();
    if (onNotified_)
        onNotified_();
}

DumpFollower::~DumpFollower() = default;

void DumpFollower::start()
{
    // The name as given, bytes and all: it need not be valid UTF-8.
    loop_.followFile(QByteArray::fromStdString(fileName_));
}

void DumpFollower::poll(const QUrl& url, std::chrono::seconds interval)
{
    // Kept for failed(), which names the address instead of the file once this is valid.
    url_ = url;
    loop_.setPollTiming({interval, 3});
    loop_.poll(url);
}

std::string DumpFollower::jsonRecord(const roster::LoadResult& load, bool withFailure, std::string_view moreFields)
{
    DumpView view(DumpView::Format::JsonLine, nullptr);
    view.setLabels(labels_);
    view.print(load, withFailure);
    // The added fields come out as roster, joined, left, notices, modified. The roster's name is
    // put in here, so callers must not pass `moreFields` through withName() themselves.
    std::string fields = withName(std::string(moreFields));
    fields += modifiedField(load.modified());
    view.finish(fields);
    return view.takeOutput();
}

void DumpFollower::takeLabels(const roster::LoadResult& load)
{
    present::showOver(labels_, load);
}

void DumpFollower::loaded(follow::LiveSession::SharedLoad shared, const follow::LiveSession::Reload& reload)
{
    const roster::LoadResult& load = *shared;
    std::vector<std::string_view> joined;
    // These are views into the load, valid while `shared`, and later good_, holds it.
    for (std::size_t row : reload.changes.joined)
        joined.push_back(load.caption(row));

    const std::vector<follow::Notice> notices = countIn(&load, joined, reload.leftNames);
    std::string record;
    if (format_ == Format::Json) {
        // Uses labels_ from before this load; takeLabels() brings them up to date only once the
        // record is built.
        record = jsonRecord(load, true, changeFields(joined, reload.leftNames) + noticesField(notices));
    } else if (!reload.compared) {
        // Text shows only the first good load in full; after that only the names matter.
        DumpView view(DumpView::Format::Text, nullptr);
        view.setLabels(labels_);
        view.print(load);
        view.finish();
        record = view.takeOutput();
    } else {
        // With nobody gone or come and no notice, the record stays empty and write() prints
        // nothing, not even the roster's name.
        appendLines(record, "- ", reload.leftNames);
        appendLines(record, "+ ", joined);
    }
    if (format_ == Format::Text)
        appendNoticeLines(record, notices);
    takeLabels(load);
    // Called before the write, so the load is passed on even if the output turns out to be lost.
    if (counted_)
        counted_(load, shared);
    // Moved last, since the callback still needs `shared`; the hold on the previous good load is
    // given up only here, after its names have been used.
    good_ = std::move(shared);
    write(std::move(record));
    noticesWritten(notices);
}

void DumpFollower::failed(roster::LoadResult failure)
{
    const std::string_view message = present::kFailureMessage;
    const std::vector<follow::Notice> notices = countIn(nullptr, {}, {});
    std::string record;
    if (format_ == Format::Json) {
        const std::vector<std::string_view> none;
        // good_ is dereferenced on the strength of hasGood(), so loaded() must have stored each
        // good load before a failure can follow it.
        if (loop_.hasGood()) {
            // The window keeps showing the last good load behind its failure.
            DumpView view(DumpView::Format::JsonLine, nullptr);
            view.setLabels(labels_);
            view.print(*good_, false);
            view.showFailure(message, failureWhy(failure.failureKind(), failure.failureCause()));
            // "modified" belongs to the last good load, whose rows are shown, not to the failed
            // attempt.
            view.finish(withName(changeFields(none, none) + noticesField(notices)) + modifiedField(good_->modified()));
            record = view.takeOutput();
        } else {
            record = jsonRecord(failure, true, changeFields(none, none) + noticesField(notices));
        }
    } else {
        record = "Message: ";
        DumpView::appendString(record, message, DumpView::Format::Text);
        record += '\n';
        appendNoticeLines(record, notices);
    }
    // Once there has been a good load, a failure leaves the labels alone, so they keep matching
    // the rows in the next failure's record.
    if (!loop_.hasGood())
        takeLabels(failure);
    // Standard output carries the record the window would show; why it failed goes beside it.
    const std::string name = url_.isValid() ? url_.toDisplayString().toLocal8Bit().toStdString() : fileName_;
    std::fputs(failureLine(name, failure.failureKind(), failure.failureCause()).c_str(), stderr);
    // The null tells the callback that nothing holds this load: it ends with this call, so views
    // into it can't be kept.
    if (counted_)
        counted_(failure, nullptr);
    write(std::move(record));
    noticesWritten(notices);
}

std::string DumpFollower::withName(std::string fields) const
{
    if (!rosterName_)
        return fields;
    std::string named = R"(, "roster": )";
    DumpView::appendString(named, *rosterName_, DumpView::Format::JsonLine);
    return named + fields;
}

void DumpFollower::write(std::string record)
{
    // Tested before the roster's line is added, or an empty record would print a bare "Roster:
    // NAME".
    if (record.empty())
        return;
    if (rosterName_ && format_ == Format::Text) {
        std::string named = "Roster: ";
        DumpView::appendString(named, *rosterName_, DumpView::Format::Text);
        record.insert(0, named + '\n');
    }
    // Each record reaches a pipe at once, not when some buffer happens to fill; a reader that
    // stopped reading holds the write up only until a signal asks the dump to end.
    const QuitOnSignal::Written written = QuitOnSignal::writeAll(fileno(out_), record);
    if (written == QuitOnSignal::Written::All)
        return;
    // Saved at once, because stopping the loop may make calls that change errno.
    const int error = errno;
    loop_.stop();
    if (written == QuitOnSignal::Written::Interrupted)
        return;
    outputLost_ = true;
    // Falls back to EIO so that outputError() is not 0 after a loss.
    outputError_ = error != 0 ? error : EIO;
    if (onOutputLost_)
        onOutputLost_();
}
