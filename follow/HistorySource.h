#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace follow {

// What the history window reads, whoever keeps the history: the live session in memory, or a
// recording. Times are milliseconds since the epoch. A count holds from its load until the next
// load, or until nobody followed the roster any longer (each source says when that is); after a
// failed reload it is unknown until the next good one. A range [from, to) is split into buckets
// of equal length.
class HistorySource {
public:
    struct Bucket {
        // Over the counts known in the bucket; none where none is.
        std::optional<int> lowest;
        std::optional<int> highest;
        double mean = 0; // weighted by how long each count held within the bucket
        std::optional<int> last; // the count known at the bucket's end
        int loads = 0;           // good loads that fall in the bucket
        int failures = 0;        // failed reloads that fall in the bucket
        // The bucket lies wholly where the count is unknown after a failed reload.
        bool failedOnly = false;
        friend bool operator==(const Bucket&, const Bucket&) = default;
    };
    struct Session {
        qint64 from = 0;
        qint64 to = 0;
        // Known to have begun before the history did: `from` is the history's start.
        bool startUnknown = false;
        // Still on at the last load: `to` is its time.
        bool open = false;
        friend bool operator==(const Session&, const Session&) = default;
    };
    struct Event {
        enum class Kind { Joined, Left, Failed };
        qint64 time = 0;
        Kind kind = Kind::Failed;
        QString name; // empty for a failure
        friend bool operator==(const Event&, const Event&) = default;
    };
    struct Load {
        qint64 time = 0;
        int count = 0;
        friend bool operator==(const Load&, const Load&) = default;
    };
    struct Summary {
        std::optional<int> lowest;
        std::optional<int> highest;
        std::optional<int> current; // the last good load's
    };

    HistorySource() = default;
    virtual ~HistorySource() = default;
    HistorySource(const HistorySource&) = delete;
    HistorySource& operator=(const HistorySource&) = delete;

    // The first and last load's times, failed ones included; none while nothing was loaded.
    [[nodiscard]] virtual std::optional<std::pair<qint64, qint64>> timeRange() const = 0;
    [[nodiscard]] virtual Summary summary() const = 0;
    // `buckets` buckets over [from, to], a load at `to` falling in the last; none when from >= to
    // or buckets < 1.
    [[nodiscard]] virtual std::vector<Bucket> counts(qint64 from, qint64 to, int buckets) const = 0;
    // The good load nearest to `at` in time.
    [[nodiscard]] virtual std::optional<Load> nearestLoad(qint64 at) const = 0;
    // The player's sessions that overlap [from, to), oldest first, as recorded (not cut to the range).
    [[nodiscard]] virtual std::vector<Session> sessions(const QString& name, qint64 from, qint64 to) const = 0;
    // Events in [from, to), oldest first; with `name` not empty, only those whose name holds it,
    // ignoring case.
    [[nodiscard]] virtual std::vector<Event> events(qint64 from, qint64 to, const QString& name) const = 0;
    // Every player's name the history holds, each once, sorted.
    [[nodiscard]] virtual QStringList names() const = 0;
};

// The milliseconds of [from, to) that `sessions` cover, a time covered twice (the same name on
// twice) counted once.
[[nodiscard]] qint64 timeOnline(const std::vector<HistorySource::Session>& sessions, qint64 from, qint64 to);

} // namespace follow
