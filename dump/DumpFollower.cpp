#include "DumpFollower.h"

#include "Captions.h"
#include "FailureLine.h"
#include "QuitOnSignal.h"
#include "RosterChanges.h"

#include <cerrno>
#include <ctime>
#include <string_view>

namespace {

// Names as a JSON array.
template <typename Names>
void appendNames(std::string& out, const Names& names)
{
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
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::seconds>(*time));
    std::tm local{};
    char text[40];
    if (!localtime_r(&seconds, &local) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0)
        return field + "null";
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

DumpFollower::DumpFollower(Format format, std::string fileName, roster::RosterReader& document, std::FILE* out,
                           std::function<void()> onOutputLost)
    : format_(format), fileName_(std::move(fileName)), out_(out), onOutputLost_(std::move(onOutputLost)),
      loop_(*this, document)
{
}

DumpFollower::~DumpFollower() = default;

void DumpFollower::start()
{
    // The name as given, bytes and all: it need not be valid UTF-8.
    loop_.followFile(QByteArray::fromStdString(fileName_));
}

void DumpFollower::poll(const QUrl& url, std::chrono::seconds interval)
{
    url_ = url;
    loop_.setPollTiming({interval, 3});
    loop_.poll(url);
}

std::string DumpFollower::jsonRecord(const roster::LoadResult& load, bool withFailure, std::string_view moreFields)
{
    DumpView view(DumpView::Format::JsonLine, nullptr);
    view.setLabels(labels_);
    view.print(load, withFailure);
    std::string fields = withName(std::string(moreFields));
    fields += modifiedField(load.modified());
    view.finish(fields);
    return view.takeOutput();
}

void DumpFollower::takeLabels(const roster::LoadResult& load)
{
    present::showOver(labels_, load);
}

void DumpFollower::loaded(roster::LoadResult load, const follow::LiveSession::Reload& reload)
{
    std::vector<std::string_view> joined;
    for (std::size_t row : reload.changes.joined)
        joined.push_back(load.caption(row));

    std::string record;
    if (format_ == Format::Json) {
        record = jsonRecord(load, true, changeFields(joined, reload.leftNames));
    } else if (!reload.compared) {
        // Text shows only the first good load in full; after that only the names matter.
        DumpView view(DumpView::Format::Text, nullptr);
        view.setLabels(labels_);
        view.print(load);
        view.finish();
        record = view.takeOutput();
    } else {
        appendLines(record, "- ", reload.leftNames);
        appendLines(record, "+ ", joined);
    }
    takeLabels(load);
    if (counted_)
        counted_(load);
    good_ = std::move(load);
    write(std::move(record));
}

void DumpFollower::failed(roster::LoadResult failure)
{
    const std::string_view message = present::kFailureMessage;
    std::string record;
    if (format_ == Format::Json) {
        const std::vector<std::string_view> none;
        if (loop_.hasGood()) {
            // The window keeps showing the last good load behind its failure.
            DumpView view(DumpView::Format::JsonLine, nullptr);
            view.setLabels(labels_);
            view.print(good_, false);
            view.showFailure(message, failureWhy(failure.failureKind(), failure.failureCause()));
            view.finish(withName(changeFields(none, none)) + modifiedField(good_.modified()));
            record = view.takeOutput();
        } else {
            record = jsonRecord(failure, true, changeFields(none, none));
        }
    } else {
        record = "Message: ";
        DumpView::appendString(record, message, DumpView::Format::Text);
        record += '\n';
    }
    if (!loop_.hasGood())
        takeLabels(failure);
    // Standard output carries the record the window would show; why it failed goes beside it.
    const std::string name = url_.isValid() ? url_.toDisplayString().toLocal8Bit().toStdString() : fileName_;
    std::fputs(failureLine(name, failure.failureKind(), failure.failureCause()).c_str(), stderr);
    if (counted_)
        counted_(failure);
    write(std::move(record));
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
    const int error = errno;
    loop_.stop();
    if (written == QuitOnSignal::Written::Interrupted)
        return;
    outputLost_ = true;
    outputError_ = error != 0 ? error : EIO;
    if (onOutputLost_)
        onOutputLost_();
}
