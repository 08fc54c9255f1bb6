/*
 * Writes one table of a live session's history, cut to a time range, as text in the format asked
 * for. Counts and events are read straight from the history in the order it keeps them, while
 * sessions are worked out by a SessionHistorySource and then sorted. The rows gather in one string
 * behind the header, and the sink gets it in a single call, even when no row falls in the range.
 */
#include "SessionHistoryOutput.h"

#include "SessionHistory.h"
#include "SessionHistorySource.h"

#include <algorithm>
#include <string>
#include <vector>

namespace follow {
namespace {

RecordTime recordTime(qint64 msecs)
{
    return RecordTime(std::chrono::milliseconds(msecs));
}

// A notice has no kind of its own here and would come out as Failed, so writeSessionHistory must
// write it as a NoticeRow before it asks for a kind.
EventRow::Kind rowKind(SessionHistory::Event::Kind kind)
{
    switch (kind) {
    case SessionHistory::Event::Kind::Joined: return EventRow::Kind::Joined;
    case SessionHistory::Event::Kind::Left: return EventRow::Kind::Left;
    case SessionHistory::Event::Kind::Failed:
    case SessionHistory::Event::Kind::Notice: break;
    }
    return EventRow::Kind::Failed;
}

} // namespace

void writeSessionHistory(const SessionHistory& history, std::string_view roster, HistoryTable table, qint64 from,
                         qint64 to, HistoryFormat format, const std::function<bool(std::string_view)>& sink)
{
    const HistoryOutput output(format);
    std::string text = output.header(table);
    // The plot's range holds its end; the source's ranges don't.
    const qint64 until = to + 1;
    switch (table) {
    case HistoryTable::Counts:
        for (const SessionHistory::Point& point : history.points()) {
            const qint64 at = point.time.toMSecsSinceEpoch();
            if (at < from || at > to)
                continue;
            // A failed reload keeps this form, with its time but neither a modified time nor a
            // count.
            LoadRow row{roster, recordTime(at), std::nullopt, std::nullopt, {}};
            if (point.count) {
                row.modified = row.at;
                row.count = *point.count;
            }
            output.append(text, row);
        }
        break;
    case HistoryTable::Sessions: {
        // Needs no clock, since names() and sessions() don't ask for the present time.
        const SessionHistorySource source(history);
        struct Named {
            std::string name;
            HistorySource::Session session;
        };
        std::vector<Named> sessions;
        for (const QString& name : source.names()) {
            const std::string bytes = name.toStdString();
            // With the end moved on by one, a session that begins exactly at `to` is still found.
            for (const HistorySource::Session& session : source.sessions(name, from, until))
                sessions.push_back({bytes, session});
        }
        // The sessions come grouped by name; this puts them in order of their start, and those
        // with the same start stay in the order of names().
        std::stable_sort(sessions.begin(), sessions.end(),
                         [](const Named& a, const Named& b) { return a.session.from < b.session.from; });
        // An open session has the last load's time as its end, which is no leaving, so the row
        // gets no end at all.
        for (const Named& one : sessions)
            output.append(text, SessionRow{roster, one.name, recordTime(one.session.from),
                                           one.session.open ? std::nullopt
                                                            : std::optional(recordTime(one.session.to))});
        break;
    }
    case HistoryTable::Events:
        for (const SessionHistory::Event& event : history.events()) {
            const qint64 at = event.time.toMSecsSinceEpoch();
            if (at < from || at >= until)
                continue;
            if (event.kind == SessionHistory::Event::Kind::Notice) {
                const std::string line = event.text.toStdString();
                output.append(text, NoticeRow{recordTime(at), roster, line});
                continue;
            }
            const std::string name = event.name.toStdString();
            output.append(text, EventRow{recordTime(at), roster, rowKind(event.kind), name, {}});
        }
        break;
    }
    sink(text);
}

} // namespace follow
