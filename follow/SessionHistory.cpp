#include "SessionHistory.h"

#include <algorithm>

namespace follow {

SessionHistory::SessionHistory(std::size_t kept) : kept_(std::max<std::size_t>(kept, 1)) {}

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
    for (auto name = joined.crbegin(); name != joined.crend(); ++name)
        addEvent({time, Event::Kind::Joined, *name});
    for (auto name = left.crbegin(); name != left.crend(); ++name)
        addEvent({time, Event::Kind::Left, *name});
}

void SessionHistory::recordFailure(const QDateTime& time)
{
    points_.push_back({time, std::nullopt});
    ++pointsRecorded_;
    if (points_.size() > kept_)
        points_.pop_front();
    addEvent({time, Event::Kind::Failed, QString()});
}

void SessionHistory::addEvent(Event event)
{
    events_.push_back(std::move(event));
    ++eventsRecorded_;
    if (events_.size() > kept_)
        events_.pop_front();
}

} // namespace follow
