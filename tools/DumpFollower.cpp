#include "DumpFollower.h"

#include "LoadRoster.h"
#include "QuitOnSignal.h"
#include "RosterChanges.h"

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
      follower_([this] { return attempt(); })
{
    QObject::connect(&follower_, &follow::RosterFollower::failed, &follower_, [this] { printFailure(); });
}

DumpFollower::~DumpFollower() = default;

void DumpFollower::start()
{
    // The name as given, bytes and all: it need not be valid UTF-8.
    follower_.start(QByteArray::fromStdString(fileName_));
}

follow::Attempt DumpFollower::attempt()
{
    // Text shows only the first good load in full; after that only the names matter.
    DumpView::Format viewFormat = DumpView::Format::JsonLine;
    if (format_ == Format::Text)
        viewFormat = haveGood_ ? DumpView::Format::None : DumpView::Format::Text;
    // The name resolved once at the start, so that what is loaded is what the follower watches.
    DumpView view(viewFormat, follower_.encodedPath().toStdString(), nullptr);
    view.keepNames();
    view.setLabels(labels_);
    roster::LoadRoster(view, document_);
    view.endRows();

    if (view.failureShown()) {
        if (format_ == Format::Json) {
            view.finish(changeFields({}, {}));
            failedRecord_ = view.takeOutput();
        } else {
            failedRecord_ = "Message: ";
            DumpView::appendString(failedRecord_, roster::kFailureMessage, DumpView::Format::Text);
            failedRecord_ += '\n';
        }
        failedLabels_ = view.labels();
        return follow::Attempt::Failed;
    }

    std::vector<std::string> names = view.takeNames();
    std::vector<std::string_view> joined;
    std::vector<std::string_view> left;
    if (haveGood_) {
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
        appendLines(record, "- ", left);
        appendLines(record, "+ ", joined);
    }

    good_ = std::move(names);
    haveGood_ = true;
    labels_ = view.labels();
    failedRecord_.clear();
    write(record);
    return follow::Attempt::Loaded;
}

void DumpFollower::printFailure()
{
    labels_ = failedLabels_;
    write(failedRecord_);
    failedRecord_.clear();
}

void DumpFollower::write(const std::string& record)
{
    if (record.empty())
        return;
    // Each record reaches a pipe at once, not when some buffer happens to fill; a reader that
    // stopped reading holds the write up only until a signal asks the dump to end.
    const QuitOnSignal::Written written = QuitOnSignal::writeAll(fileno(out_), record);
    if (written == QuitOnSignal::Written::All)
        return;
    follower_.stop();
    if (written == QuitOnSignal::Written::Interrupted)
        return;
    outputLost_ = true;
    if (onOutputLost_)
        onOutputLost_();
}
