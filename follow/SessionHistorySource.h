#pragma once

#include "HistorySource.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>

namespace follow {

class SessionHistory;

// The live session's history read as a HistorySource. The owner keeps the history alive while
// this reads it. The points are taken in time order (a roster's time can go back, a file copied
// over it), kept until the history records another.
//
// The last count holds until the history's end() or, while it goes on, until `now`, the clock
// of a session being followed; given no clock, nothing is known after the last load.
//
// A player's sessions are read from the joined and left events: a player already on at the first
// load, or whose join the bound dropped, begins at the history's start; one who never came or left
// while it was kept has none.
class SessionHistorySource final : public HistorySource {
public:
    using Clock = std::function<qint64()>; // milliseconds since the epoch
    explicit SessionHistorySource(const SessionHistory& history, Clock now = {});

    [[nodiscard]] std::optional<std::pair<qint64, qint64>> timeRange() const override;
    [[nodiscard]] Summary summary() const override;
    [[nodiscard]] std::vector<Bucket> counts(qint64 from, qint64 to, int buckets) const override;
    [[nodiscard]] std::optional<Load> nearestLoad(qint64 at) const override;
    [[nodiscard]] std::vector<Session> sessions(const QString& name, qint64 from, qint64 to) const override;
    [[nodiscard]] std::vector<Event> events(qint64 from, qint64 to, const QString& name) const override;
    [[nodiscard]] QStringList names() const override;

private:
    struct Sample {
        qint64 time = 0;
        int count = -1; // -1: the reload failed
    };
    using Samples = std::deque<Sample>;
    const Samples& samples() const;

    const SessionHistory& history_;
    Clock now_;
    // The points in the order loaded, kept in step with the history a load at a time (reading a
    // local time's milliseconds costs about 2 µs: 40 ms for the whole history), and how many
    // neighbours in it stand in the wrong order.
    mutable Samples loaded_;
    mutable std::uint64_t mirrored_ = 0;
    mutable std::size_t inversions_ = 0;
    // The names of the events kept, in step with the history an event at a time, and how many
    // events each has: completion asks after every load.
    mutable std::deque<QString> eventNames_;
    mutable std::map<QString, int> nameCounts_;
    mutable std::uint64_t namesMirrored_ = 0;
    // In time order, made only while some stand in the wrong order.
    mutable Samples sorted_;
    mutable std::uint64_t sortedAt_ = std::numeric_limits<std::uint64_t>::max();
};

} // namespace follow
