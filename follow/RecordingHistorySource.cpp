#include "RecordingHistorySource.h"

#include "CountBuckets.h"

#include <algorithm>
#include <limits>

namespace follow {
namespace {

qint64 msecsOf(RecordTime time)
{
    return time.time_since_epoch().count();
}

RecordTime timeOf(qint64 msecs)
{
    return RecordTime(std::chrono::milliseconds(msecs));
}

int countOf(std::int64_t count)
{
    return static_cast<int>(std::min<std::int64_t>(count, std::numeric_limits<int>::max()));
}

// A column narrower than this is counted from the loads; the reader's minute counts serve wider ones.
constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kNarrowColumn = 2 * kMinute;

} // namespace

RecordingHistorySource::RecordingHistorySource(RecordingReader reader) : reader_(std::move(reader))
{
    refresh();
}

void RecordingHistorySource::note(const std::optional<StoreError>& error) const
{
    if (error)
        error_ = error;
}

void RecordingHistorySource::setRoster(const std::string& roster)
{
    if (roster == roster_)
        return;
    roster_ = roster;
    range_.reset();
    forgetNames();
    refresh();
}

bool RecordingHistorySource::refresh()
{
    error_.reset();
    const auto rosters = reader_.rosters();
    note(rosters.error);
    if (!rosters.error)
        rosters_ = rosters.value;
    if (roster_.empty() && !rosters_.empty())
        roster_ = rosters_.front();
    const auto before = range_;
    const auto span = reader_.span(roster_);
    note(span.error);
    range_.reset();
    if (span.value)
        range_ = std::pair{msecsOf(span.value->first), msecsOf(span.value->second)};
    if (range_ == before && before)
        return false;
    // The runs are read when the loads grew, not at every look: what a run adds meanwhile (its
    // sign of life, its end) tells how long the last count held, past the end of what is shown.
    const auto runs = reader_.runs();
    note(runs.error);
    if (!runs.error) {
        runs_.clear();
        for (const RunRow& run : runs.value)
            runs_.emplace_back(msecsOf(run.started), msecsOf(run.end));
    }

    summary_ = {};
    // Names only come while the first load stays; old loads dropped (or another roster) take
    // names away, and they are read afresh.
    if (!range_ || !before || range_->first != before->first)
        forgetNames();
    if (!range_)
        return before.has_value();
    const auto whole = reader_.countBuckets(roster_, timeOf(range_->first), timeOf(range_->second + 1), 1);
    note(whole.error);
    if (!whole.value.empty()) {
        const CountBucket& all = whole.value.front();
        if (all.low)
            summary_.lowest = countOf(*all.low);
        if (all.high)
            summary_.highest = countOf(*all.high);
    }
    // The last good load: the recorder's pace puts it near the end, a failing roster further back.
    for (qint64 back = kHold; !summary_.current && back <= range_->second - range_->first + kHold; back *= 8) {
        RecordFilter filter{.roster = roster_, .since = timeOf(range_->second - back), .until = timeOf(range_->second + 1)};
        note(reader_.forEachLoad(filter, [&](const LoadRow& row) {
            if (row.count)
                summary_.current = countOf(*row.count);
        }));
        if (error_)
            break;
    }
    readNewNames();
    return true;
}

void RecordingHistorySource::forgetNames()
{
    names_.clear();
    lastPlayer_ = 0;
    lastCrowd_ = 0;
}

void RecordingHistorySource::readNewNames()
{
    auto added = reader_.namesAddedAfter(roster_, lastPlayer_, lastCrowd_);
    note(added.error);
    if (added.error)
        return;
    lastPlayer_ = added.value.lastPlayer;
    lastCrowd_ = added.value.lastCrowd;
    if (names_.isEmpty()) {
        names_.reserve(qsizetype(added.value.names.size()));
        for (const std::string& name : added.value.names)
            names_.push_back(QString::fromStdString(name));
        names_.sort();
        names_.removeDuplicates();
        return;
    }
    // Most loads bring no name, or one that came before: the list is copied only for a new one.
    for (const std::string& bytes : added.value.names) {
        QString name = QString::fromStdString(bytes);
        const auto place = std::lower_bound(names_.cbegin(), names_.cend(), name);
        if (place == names_.cend() || *place != name)
            names_.insert(place - names_.cbegin(), std::move(name));
    }
}

std::optional<std::pair<qint64, qint64>> RecordingHistorySource::timeRange() const
{
    return range_;
}

HistorySource::Summary RecordingHistorySource::summary() const
{
    return summary_;
}

std::vector<HistorySource::Bucket> RecordingHistorySource::counts(qint64 from, qint64 to, int buckets) const
{
    if (from >= to || buckets < 1 || !range_)
        return {};
    if ((to - from) / buckets < kNarrowColumn)
        return narrowCounts(from, to, buckets);
    return wideCounts(from, to, buckets);
}

qint64 RecordingHistorySource::holdUntil(qint64 at) const
{
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), at, [](qint64 t, const auto& run) { return t < run.first; });
    if (after != runs_.begin())
        return std::max(at, std::prev(after)->second);
    return range_ && at >= range_->second ? at : at + kHold;
}

std::vector<HistorySource::Bucket> RecordingHistorySource::wideCounts(qint64 from, qint64 to, int buckets) const
{
    std::vector<Bucket> result(static_cast<std::size_t>(buckets));
    const auto read =
        reader_.countBuckets(roster_, timeOf(from), timeOf(to + 1), static_cast<std::size_t>(buckets));
    note(read.error);
    const std::size_t columns = std::min(read.value.size(), result.size());
    // The reader counts a column's loads by the minutes (or hours) that begin in it, the one
    // holding `from` in the first: the stretch of loads each column counts.
    const qint64 unit = (to + 1 - from) / buckets >= 2 * kHour ? kHour : kMinute;
    const auto unitAfter = [unit](qint64 t) { return t + ((unit - t % unit) % unit + unit) % unit; };
    std::vector<std::pair<RecordTime, RecordTime>> stretches;
    std::vector<std::size_t> stretchOf(columns, 0);
    for (std::size_t b = 0; b < columns; ++b) {
        if (read.value[b].loads == 0)
            continue;
        const qint64 begin = b == 0 ? from - ((from % unit) + unit) % unit : unitAfter(msecsOf(read.value[b].from));
        const qint64 end = b + 1 == columns ? to + 1 : unitAfter(msecsOf(read.value[b + 1].from));
        stretchOf[b] = stretches.size();
        stretches.emplace_back(timeOf(begin), timeOf(std::max(begin, end)));
    }
    const auto edges = reader_.firstAndLastLoads(roster_, stretches);
    note(edges.error);
    // The load that holds over a run of columns without loads, found once for the run, and the
    // one before a column's first load, whose count holds into the column until that load.
    std::optional<CountAt> held;
    bool heldRead = false;
    std::optional<CountAt> before;
    bool beforeKnown = false;
    for (std::size_t b = 0; b < columns; ++b) {
        const CountBucket& column = read.value[b];
        Bucket& bucket = result[b];
        if (column.loads == 0) {
            if (!heldRead) {
                const auto last = reader_.lastLoadBefore(roster_, column.from);
                note(last.error);
                held = last.value;
                heldRead = true;
            }
            before = held;
            beforeKnown = true;
            if (!held || holdUntil(msecsOf(held->at)) <= msecsOf(column.from))
                continue;
            if (!held->count) {
                bucket.failedOnly = true;
                continue;
            }
            bucket.lowest = bucket.highest = bucket.last = countOf(*held->count);
            bucket.mean = *bucket.lowest;
            continue;
        }
        heldRead = false;
        bucket.loads = countOf(column.good);
        bucket.failures = countOf(column.loads - column.good);
        if (column.low)
            bucket.lowest = countOf(*column.low);
        if (column.high)
            bucket.highest = countOf(*column.high);
        bucket.mean = column.mean.value_or(0);
        bucket.failedOnly = column.onlyFailures();
        const FirstAndLastLoad edge =
            stretchOf[b] < edges.value.size() ? edges.value[stretchOf[b]] : FirstAndLastLoad{};
        if (!beforeKnown && edge.first) {
            const auto last = reader_.lastLoadBefore(roster_, edge.first->at);
            note(last.error);
            before = last.value;
        }
        // The count held from the load before into the column, until its first load or the run's end.
        if (before && before->count && edge.first) {
            const qint64 columnFrom = msecsOf(column.from);
            const qint64 columnTo = msecsOf(column.until);
            const qint64 heldFrom = std::max(columnFrom, msecsOf(before->at));
            const qint64 heldTo = std::min(msecsOf(edge.first->at), holdUntil(msecsOf(before->at)));
            if (heldTo > heldFrom && columnTo > columnFrom) {
                const int count = countOf(*before->count);
                const double share = double(heldTo - heldFrom) / double(columnTo - columnFrom);
                bucket.mean = column.good > 0 ? bucket.mean * (1 - share) + count * share : count;
                bucket.lowest = std::min(bucket.lowest.value_or(count), count);
                bucket.highest = std::max(bucket.highest.value_or(count), count);
                bucket.failedOnly = false;
            }
        }
        before = edge.last;
        beforeKnown = true;
        // A column's last load isn't counted; columns this wide hold too many loads to be dots.
        bucket.last = bucket.highest;
    }
    return result;
}

std::vector<HistorySource::Bucket> RecordingHistorySource::narrowCounts(qint64 from, qint64 to, int buckets) const
{
    // The last load before the range, whose count may hold into it, and the loads of the range.
    std::vector<CountSample> all;
    const auto before = reader_.lastLoadBefore(roster_, timeOf(from));
    note(before.error);
    if (before.value)
        all.push_back({msecsOf(before.value->at), before.value->count ? countOf(*before.value->count) : -1});
    RecordFilter filter{.roster = roster_, .since = timeOf(from), .until = timeOf(to + 1)};
    note(reader_.forEachLoad(filter, [&](const LoadRow& row) {
        all.push_back({msecsOf(row.at), row.count ? countOf(*row.count) : -1});
    }));
    for (CountSample& sample : all)
        sample.until = holdUntil(sample.time);
    return countBuckets(all, from, to, buckets);
}

std::optional<HistorySource::Load> RecordingHistorySource::nearestLoad(qint64 at) const
{
    std::optional<Load> nearest;
    // Widening until one is found, so that a tooltip reads a handful of loads, not the recording.
    for (qint64 reach = kHold; !nearest && range_; reach *= 16) {
        RecordFilter filter{.roster = roster_, .since = timeOf(at - reach), .until = timeOf(at + reach + 1)};
        note(reader_.forEachLoad(filter, [&](const LoadRow& row) {
            if (!row.count)
                return;
            const qint64 time = msecsOf(row.at);
            if (!nearest || std::abs(time - at) < std::abs(nearest->time - at))
                nearest = Load{time, countOf(*row.count)};
        }));
        if (error_ || (at - reach <= range_->first && at + reach >= range_->second))
            break;
    }
    return nearest;
}

std::vector<HistorySource::Session> RecordingHistorySource::sessions(const QString& name, qint64 from, qint64 to) const
{
    std::vector<Session> sessions;
    if (!range_ || name.isEmpty())
        return sessions;
    RecordFilter filter{.roster = roster_, .player = name.toStdString(), .since = timeOf(from), .until = timeOf(to)};
    note(reader_.forEachSession(filter, [&](const SessionRow& row) {
        Session session;
        session.from = msecsOf(row.joined);
        session.open = !row.left;
        session.to = row.left ? msecsOf(*row.left) : std::max(session.from, range_->second);
        sessions.push_back(session);
    }));
    return sessions;
}

std::vector<HistorySource::Event> RecordingHistorySource::events(qint64 from, qint64 to, const QString& name) const
{
    std::vector<Event> events;
    if (!range_)
        return events;
    const auto read = [&](const RecordFilter& filter) {
        note(reader_.forEachEvent(filter, [&](const EventRow& row) {
            Event event;
            event.time = msecsOf(row.at);
            event.name = QString::fromStdString(std::string(row.name));
            switch (row.kind) {
            case EventRow::Kind::Joined: event.kind = Event::Kind::Joined; break;
            case EventRow::Kind::Left: event.kind = Event::Kind::Left; break;
            case EventRow::Kind::Failed: event.kind = Event::Kind::Failed; break;
            }
            if (!name.isEmpty() &&
                (event.kind == Event::Kind::Failed || !event.name.contains(name, Qt::CaseInsensitive)))
                return;
            events.push_back(std::move(event));
        }));
    };
    RecordFilter filter{.roster = roster_, .since = timeOf(from), .until = timeOf(to)};
    if (name.isEmpty()) {
        read(filter);
        return events;
    }
    // The names that hold the text are read each through its index; only a text that many names
    // hold ("a") is looked for in every event of the range.
    constexpr qsizetype kByName = 32;
    QStringList holding;
    for (const QString& known : names_)
        if (known.contains(name, Qt::CaseInsensitive) && holding.size() <= kByName)
            holding.push_back(known);
    if (holding.size() > kByName) {
        read(filter);
        return events;
    }
    for (const QString& known : holding) {
        filter.player = known.toStdString();
        read(filter);
    }
    // In time order, those who left before those who joined within a load, as one reading gives them.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.time != b.time)
            return a.time < b.time;
        return a.kind == Event::Kind::Left && b.kind != Event::Kind::Left;
    });
    return events;
}

QStringList RecordingHistorySource::names() const
{
    return names_;
}

} // namespace follow
