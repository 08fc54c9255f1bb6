/*
 * Keeps a session's points and events in two queues that drop their oldest entries independently,
 * so the events may reach further back than the points or less far. Loads and failures add to
 * both, notices to the events alone, and every event goes through addEvent, which keeps the byte
 * total in step.
 */
#include "SessionHistory.h"

#include <algorithm>

namespace follow {

SessionHistory::SessionHistory(std::size_t kept, std::size_t keptBytes)
    : kept_(std::max<std::size_t>(kept, 1)), keptBytes_(keptBytes)
{
}

// Each inner call counts a whole Event, so one is taken off again; an empty text thus adds
// nothing.
std::size_t SessionHistory::eventBytes(const Event& event)
{
    // The failure's or notice's text is held as a name is.
    return eventBytes(event.name) + (eventBytes(event.text) - sizeof(Event));
}

std::size_t SessionHistory::eventBytes(const QString& name)
{
    // A text's header on the heap (its reference count and capacity) is three words.
    constexpr std::size_t kTextHeader = 3 * sizeof(void*);
    if (name.isEmpty())
        return sizeof(Event);
    // The extra character is the terminator: with 8-byte pointers "Ann" adds 24 + 4 * 2 = 32 bytes
    // to the event.
    return sizeof(Event) + kTextHeader + (static_cast<std::size_t>(name.size()) + 1) * sizeof(QChar);
}

void SessionHistory::recordLoad(const QDateTime& time, int count, const QStringList& joined,
                                const QStringList& left)
{
    points_.push_back({time, count});
    ++pointsRecorded_;
    if (points_.size() > kept_)
        points_.pop_front();
    lowest_ = std::min(lowest_.value_or(count), count);
    highest_ = std::max(highest_.value_or(count), count);
    current_ = count;
    // Joined A, B and left C, D are stored as B, A, D, C, which read backwards gives C, D, A, B.
    for (auto name = joined.crbegin(); name != joined.crend(); ++name)
        addEvent({time, Event::Kind::Joined, *name});
    for (auto name = left.crbegin(); name != left.crend(); ++name)
        addEvent({time, Event::Kind::Left, *name});
}

void SessionHistory::recordFailure(const QDateTime& time, const QString& failure)
{
    points_.push_back({time, std::nullopt});
    ++pointsRecorded_;
    if (points_.size() > kept_)
        points_.pop_front();
    addEvent({time, Event::Kind::Failed, QString(), failure});
}

void SessionHistory::recordNotice(const QDateTime& time, const QString& line)
{
    addEvent({time, Event::Kind::Notice, QString(), line});
}

void SessionHistory::addEvent(Event event)
{
    // Counted before the move takes the texts away; the same sum must come off when the event is
    // dropped.
    eventsBytes_ += eventBytes(event);
    events_.push_back(std::move(event));
    ++eventsRecorded_;
    while (events_.size() > kept_ || (eventsBytes_ > keptBytes_ && events_.size() > 1)) {
        eventsBytes_ -= eventBytes(events_.front());
        events_.pop_front();
    }
}

} // namespace follow
