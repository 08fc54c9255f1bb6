/*
 * Answers questions about counts, loads, sessions and names from a live SessionHistory. The count
 * queries go through samples(), a mirror of the history's points with times as milliseconds, and
 * names() keeps a like mirror of the events' names; both catch up when asked, by comparing the
 * history's running totals with what they last saw. sessions() and events() walk the history's
 * events afresh. The mirrors change inside const methods and take no lock, so calls on one source
 * must not overlap.
 */
#include "SessionHistorySource.h"

#include "CountBuckets.h"
#include "SessionHistory.h"

#include <algorithm>
#include <deque>
#include <map>

namespace follow {

// Overlapping sessions count once: 0 to 10 and 5 to 20 give 10 + 10 = 20, not 25, because the
// second span counts only from where the first ended.
qint64 timeOnline(const std::vector<HistorySource::Session>& sessions, qint64 from, qint64 to)
{
    std::vector<std::pair<qint64, qint64>> spans;
    for (const HistorySource::Session& session : sessions) {
        const qint64 begin = std::max(session.from, from);
        const qint64 end = std::min(session.to, to);
        if (begin < end)
            spans.emplace_back(begin, end);
    }
    std::sort(spans.begin(), spans.end());
    qint64 total = 0;
    qint64 reached = std::numeric_limits<qint64>::min();
    for (const auto& [begin, end] : spans) {
        const qint64 start = std::max(begin, reached);
        if (end > start)
            total += end - start;
        reached = std::max(reached, end);
    }
    return total;
}

SessionHistorySource::SessionHistorySource(const SessionHistory& history, Clock now)
    : history_(history), now_(std::move(now))
{
}

// Copies only the points recorded since the last call, then drops from the front as many as the
// history has dropped. The reference returned may be to either of two lists, and the next call may
// change what it holds.
const SessionHistorySource::Samples& SessionHistorySource::samples() const
{
    const auto& points = history_.points();
    const std::uint64_t recorded = history_.pointsRecorded();
    // If more points came than the history keeps, the mirror shares none with it and is built
    // anew. The first test also keeps the unsigned subtraction from wrapping.
    if (recorded < mirrored_ || recorded - mirrored_ > points.size()) {
        loaded_.clear();
        inversions_ = 0;
        mirrored_ = recorded - points.size();
    }
    const auto wrongOrder = [](const Sample& a, const Sample& b) { return a.time > b.time ? 1U : 0U; };
    // With 5 points kept, 12 recorded and 10 mirrored, the copy begins at index 5 - 2 = 3.
    for (auto from = points.size() - static_cast<std::size_t>(recorded - mirrored_); from < points.size(); ++from) {
        const SessionHistory::Point& point = points[from];
        const Sample sample{point.time.toMSecsSinceEpoch(), point.count.value_or(-1)};
        // Times 10, 30, 20 make one inversion, at 30 and 20. With none between neighbours the
        // whole list is in order, so no sort or scan is needed to know it.
        if (!loaded_.empty())
            inversions_ += wrongOrder(loaded_.back(), sample);
        loaded_.push_back(sample);
    }
    mirrored_ = recorded;
    while (loaded_.size() > points.size()) {
        // The first pair goes with the front sample, so its inversion must be taken off before the
        // pop; once the last one is gone, loaded_ serves again by itself.
        if (loaded_.size() > 1)
            inversions_ -= wrongOrder(loaded_[0], loaded_[1]);
        loaded_.pop_front();
    }
    if (inversions_ == 0)
        return loaded_;
    if (sortedAt_ != recorded) {
        sorted_ = loaded_;
        // Stable, so that loads with the same time stay in the order they were recorded.
        std::stable_sort(sorted_.begin(), sorted_.end(), [](const Sample& a, const Sample& b) { return a.time < b.time; });
        sortedAt_ = recorded;
    }
    return sorted_;
}

std::optional<std::pair<qint64, qint64>> SessionHistorySource::timeRange() const
{
    const Samples& all = samples();
    // Failed reloads count here too, so a history of nothing but failures still has a range.
    if (all.empty())
        return std::nullopt;
    return std::pair{all.front().time, all.back().time};
}

HistorySource::Summary SessionHistorySource::summary() const
{
    return {history_.lowest(), history_.highest(), history_.current()};
}

std::vector<HistorySource::Bucket> SessionHistorySource::counts(qint64 from, qint64 to, int buckets) const
{
    if (from >= to || buckets < 1)
        return {};
    const Samples& all = samples();
    const auto byTime = [](const Sample& s, qint64 t) { return s.time < t; };
    // The loads of the range, and the one before it that holds into it.
    auto first = std::lower_bound(all.begin(), all.end(), from, byTime);
    // This may be a failed reload, which is passed on with its count of -1.
    if (first != all.begin())
        --first;
    const auto last = std::upper_bound(all.begin(), all.end(), to, [](qint64 t, const Sample& s) { return t < s.time; });
    std::vector<CountSample> walked;
    walked.reserve(static_cast<std::size_t>(last - first));
    for (auto sample = first; sample != last; ++sample)
        walked.push_back({sample->time, sample->count, CountSample::kForever});
    // Only the newest sample of all has no later one to end it, so its end is set here. The max
    // keeps that end from falling before the sample when the clock or the history's end is earlier
    // than the roster's time.
    if (!walked.empty() && last == all.end()) {
        CountSample& newest = walked.back();
        newest.until = newest.time;
        if (const std::optional<QDateTime>& ended = history_.ended())
            newest.until = std::max(newest.time, ended->toMSecsSinceEpoch());
        else if (now_)
            newest.until = std::max(newest.time, now_());
    }
    return countBuckets(walked, from, to, buckets);
}

// Searches outwards from `at` both ways, passing over failed reloads, and gives nothing if no load
// succeeded. For 100 with loads at 90 and 110, the later is taken first at distance 10, and the
// earlier, no nearer, doesn't replace it.
std::optional<HistorySource::Load> SessionHistorySource::nearestLoad(qint64 at) const
{
    const Samples& all = samples();
    const auto split =
        std::lower_bound(all.begin(), all.end(), at, [](const Sample& s, qint64 t) { return s.time < t; });
    std::optional<Load> best;
    qint64 distance = std::numeric_limits<qint64>::max();
    for (auto after = split; after != all.end(); ++after)
        if (after->count >= 0) {
            best = Load{after->time, after->count};
            distance = after->time - at;
            break;
        }
    for (auto before = split; before != all.begin();) {
        --before;
        if (before->count >= 0) {
            // The later of two loads at the same distance, as the newest count is what a person means.
            if (at - before->time < distance)
                best = Load{before->time, before->count};
            break;
        }
    }
    return best;
}

std::vector<HistorySource::Session> SessionHistorySource::sessions(const QString& name, qint64 from, qint64 to) const
{
    const std::optional<std::pair<qint64, qint64>> range = timeRange();
    if (!range || name.isEmpty())
        return {};
    // Events and points are bounded apart, so the oldest event kept may be older than the oldest
    // point.
    qint64 start = range->first;
    if (!history_.events().empty())
        start = std::min(start, history_.events().front().time.toMSecsSinceEpoch());
    std::vector<Session> found;
    std::deque<qint64> on; // the same name on more than once: the first to come is the first to go
    for (const SessionHistory::Event& event : history_.events()) {
        if (event.name != name)
            continue;
        const qint64 time = event.time.toMSecsSinceEpoch();
        if (event.kind == SessionHistory::Event::Kind::Joined) {
            on.push_back(time);
        } else if (event.kind == SessionHistory::Event::Kind::Left) {
            // Someone left without a join on record, so the session is taken to begin at the
            // history's start.
            if (on.empty()) {
                found.push_back({start, time, true, false});
            } else {
                // Joins at 10 and 20 and a leave at 30 give a session from 10 to 30, and the one
                // from 20 stays open.
                found.push_back({on.front(), time, false, false});
                on.pop_front();
            }
        }
    }
    // Whoever is still on gets the last load as the end, or the join itself if that is later.
    for (qint64 joined : on)
        found.push_back({joined, std::max(joined, range->second), false, true});
    std::stable_sort(found.begin(), found.end(), [](const Session& a, const Session& b) { return a.from < b.from; });
    // A session that ends exactly at `from` stays, while one that begins exactly at `to` goes.
    std::erase_if(found, [&](const Session& s) { return s.to < from || s.from >= to; });
    return found;
}

std::vector<HistorySource::Event> SessionHistorySource::events(qint64 from, qint64 to, const QString& name) const
{
    std::vector<Event> found;
    for (const SessionHistory::Event& event : history_.events()) {
        const qint64 time = event.time.toMSecsSinceEpoch();
        // A notice is the window's own word, not the roster's: no event a recording would hold.
        if (time < from || time >= to || event.kind == SessionHistory::Event::Kind::Notice)
            continue;
        // Matches any part of a name in either case, where sessions() wants the exact name.
        // Failures have no name, so a filter leaves them out.
        if (!name.isEmpty() && !event.name.contains(name, Qt::CaseInsensitive))
            continue;
        // The cast holds only while Joined, Left and Failed have the same values in both
        // enumerations.
        found.push_back({time, static_cast<Event::Kind>(event.kind), event.name});
    }
    return found;
}

// Keeps its mirror as samples() does, with a count for each name, so that a name disappears with
// its last kept event. The list comes out in the map's order, not by time.
QStringList SessionHistorySource::names() const
{
    const auto& events = history_.events();
    const std::uint64_t recorded = history_.eventsRecorded();
    if (recorded < namesMirrored_ || recorded - namesMirrored_ > events.size()) {
        eventNames_.clear();
        nameCounts_.clear();
        namesMirrored_ = recorded - events.size();
    }
    for (auto from = events.size() - static_cast<std::size_t>(recorded - namesMirrored_); from < events.size(); ++from) {
        // Nameless events are queued too: the queue must match the history's events one for one,
        // or the trimming below would drop the wrong names.
        eventNames_.push_back(events[from].name);
        if (!events[from].name.isEmpty())
            ++nameCounts_[events[from].name];
    }
    namesMirrored_ = recorded;
    while (eventNames_.size() > events.size()) {
        if (const QString& name = eventNames_.front(); !name.isEmpty()) {
            const auto count = nameCounts_.find(name);
            if (--count->second == 0)
                nameCounts_.erase(count);
        }
        eventNames_.pop_front();
    }
    QStringList names;
    names.reserve(static_cast<qsizetype>(nameCounts_.size()));
    for (const auto& entry : nameCounts_)
        names.push_back(entry.first);
    return names;
}

} // namespace follow
