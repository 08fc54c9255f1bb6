/*
 * Follows a roster from a file or a polled URL and writes what each load brings to a stream: a
 * JSON record, or as text the first good load in full and then only the names that left or joined.
 * Follower and poller both load through attempt(), which writes a good load at once but only
 * stores a failure, to be written when their failed signal comes. The last good names stay as the
 * base of the next comparison. When output is lost, both sources stop and the callback runs.
 */
#include "DumpFollower.h"

#include "LoadError.h"
#include "LoadRoster.h"
#include "RosterChanges.h"

#include <QFile>

#include <string_view>

namespace {

// Names as a JSON array.
void appendNames(std::string& out, const std::vector<std::string_view>& names)
{
    out += '[';
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += ", ";
        DumpView::appendString(out, names[i], DumpView::Format::JsonLine);
    }
    out += ']';
}

// What a JSON record adds to the object of its load.
std::string changeFields(const std::vector<std::string_view>& joined, const std::vector<std::string_view>& left)
{
    // Starts with a comma because it continues an object already begun: one joined name gives ,
    // "joined": ["Ann"], "left": [].
    std::string fields = R"(, "joined": )";
    appendNames(fields, joined);
    fields += R"(, "left": )";
    appendNames(fields, left);
    return fields;
}

// One text line per name, led by `lead`.
void appendLines(std::string& out, std::string_view lead, const std::vector<std::string_view>& names)
{
    for (std::string_view name : names) {
        out += lead;
        DumpView::appendString(out, name, DumpView::Format::Text);
        out += '\n';
    }
}

} // namespace

DumpFollower::DumpFollower(Format format, std::string fileName, std::FILE* out, std::function<void()> onOutputLost)
    : format_(format), fileName_(std::move(fileName)), out_(out), onOutputLost_(std::move(onOutputLost)),
      follower_([this] { return attempt(nullptr); }),
      poller_([this](const fetch::FetchResult& fetched) { return attempt(&fetched); })
{
    QObject::connect(&follower_, &follow::RosterFollower::failed, &follower_, [this] { printFailure(); });
    QObject::connect(&poller_, &follow::RosterPoller::failed, &poller_, [this] { printFailure(); });
}

DumpFollower::~DumpFollower() = default;

void DumpFollower::start()
{
    follower_.start(QFile::decodeName(QByteArray::fromStdString(fileName_)));
}

void DumpFollower::poll(const QUrl& url, std::chrono::seconds interval)
{
    url_ = url;
    poller_.setTiming({interval, 3});
    poller_.start(url);
}

// A null result means the load reads the followed file; otherwise the fetched body is loaded, or
// the fetch's own failure is reported as a failed load.
follow::Attempt DumpFollower::attempt(const fetch::FetchResult* fetched)
{
    // Text shows only the first good load in full; after that only the names matter.
    DumpView::Format viewFormat = DumpView::Format::JsonLine;
    if (format_ == Format::Text)
        viewFormat = haveGood_ ? DumpView::Format::None : DumpView::Format::Text;
    DumpView view(viewFormat, fileName_, nullptr);
    view.keepNames();
    view.setLabels(labels_);
    if (!fetched)
        roster::LoadRoster(view, document_);
    else if (fetched->outcome == fetch::FetchResult::Outcome::Fetched)
        roster::LoadRoster(view, document_, std::string_view(fetched->body.constData(), fetched->body.size()));
    else
        roster::FailLoad(view, roster::LoadError(fetched->cause.toStdString(), roster::LoadFailure::CannotOpen));
    view.endRows();

    // The good names stay untouched here: after A and B, a failure, then A and C, the text says "-
    // B" and "+ C".
    if (view.failureShown()) {
        if (format_ == Format::Json) {
            view.finish(changeFields({}, {}));
            failedRecord_ = view.takeOutput();
        } else {
            failedRecord_ = "Message: ";
            DumpView::appendString(failedRecord_, roster::kFailureMessage, DumpView::Format::Text);
            failedRecord_ += '\n';
        }
        // Kept apart from labels_ until the failure is printed, so one that never gets printed
        // doesn't affect later loads.
        failedLabels_ = view.labels();
        failedCause_ = view.cause();
        return follow::Attempt::Failed;
    }

    std::vector<std::string> names = view.takeNames();
    std::vector<std::string_view> joined;
    std::vector<std::string_view> left;
    if (haveGood_) {
        // These views, and those in joined and left, point into good_ and names, so good_ may be
        // replaced only after the record is built.
        const std::vector<std::string_view> before(good_.begin(), good_.end());
        const std::vector<std::string_view> after(names.begin(), names.end());
        const follow::RosterChanges changes = follow::compareRosters(before, after);
        for (std::size_t row : changes.joined)
            joined.push_back(after[row]);
        for (std::size_t row : changes.left)
            left.push_back(before[row]);
    }

    std::string record;
    if (format_ == Format::Json) {
        view.finish(changeFields(joined, left));
        record = view.takeOutput();
    } else if (!haveGood_) {
        view.finish();
        record = view.takeOutput();
    } else {
        // With no name changed the record stays empty, and write() then prints nothing.
        appendLines(record, "- ", left);
        appendLines(record, "+ ", joined);
    }

    good_ = std::move(names);
    haveGood_ = true;
    labels_ = view.labels();
    // A good load drops a stored failure that wasn't printed.
    failedRecord_.clear();
    write(record);
    return follow::Attempt::Loaded;
}

void DumpFollower::printFailure()
{
    // Only poll() sets the URL, so failures of a followed file add no line here.
    if (url_.isValid())
        std::fprintf(stderr, "vardello-dump: %s: %s\n", url_.toDisplayString().toLocal8Bit().constData(),
                     failedCause_.c_str());
    labels_ = failedLabels_;
    write(failedRecord_);
    // Another failed signal without a new attempt then writes nothing.
    failedRecord_.clear();
}

void DumpFollower::write(const std::string& record)
{
    if (record.empty())
        return;
    // Each record reaches a pipe at once, not when some buffer happens to fill.
    const bool written = std::fwrite(record.data(), 1, record.size(), out_) == record.size();
    if (written && std::fflush(out_) == 0 && !std::ferror(out_))
        return;
    // Both sources stop before the callback, so no further load is started for a stream that can't
    // take it.
    follower_.stop();
    poller_.stop();
    outputLost_ = true;
    if (onOutputLost_)
        onOutputLost_();
}
