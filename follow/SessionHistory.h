#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace follow {

// What one live session remembers, in memory only: a point for every counted load (the roster's
// time and its player count, or a failed reload) and the events a list shows (who joined, who
// left, which reload failed, what the user was told). The owner feeds it each load as it is counted; who joined and left
// it takes as found, against the session's last good load.
//
// Both are bounded, each to `kept` entries, and the oldest go first: at one reload a second the
// default holds five and a half hours, at one every half a minute a week. The events are bounded
// in bytes as well, since a name can be as long as the roster allows: past `keptBytes` (counted
// by eventBytes) the oldest events go first, though the newest always stays. The lowest and
// highest count are the whole session's, the dropped points included.
class SessionHistory {
public:
    static constexpr std::size_t kKept = 20000;
    static constexpr std::size_t kKeptBytes = std::size_t{32} << 20;

    struct Point {
        QDateTime time;
        std::optional<int> count; // none: the reload failed
        friend bool operator==(const Point&, const Point&) = default;
    };
    struct Event {
        enum class Kind { Joined, Left, Failed, Notice };
        QDateTime time;
        Kind kind = Kind::Failed;
        QString name; // empty for a failure and a notice
        // For a failure: what the window said of it ("soubor nelze načíst: soubor neexistuje");
        // for a notice: the notice as one line ("Hvozd: Server je plný — Hráčů: 64 z 64").
        QString text = {};
        friend bool operator==(const Event&, const Event&) = default;
    };

    explicit SessionHistory(std::size_t kept = kKept, std::size_t keptBytes = kKeptBytes);

    // What an event of this name holds in memory, as the byte bound counts it: the event, and the
    // name's text with its header, as if no other copy shared it.
    [[nodiscard]] static std::size_t eventBytes(const QString& name);
    [[nodiscard]] static std::size_t eventBytes(const Event& event);
    // What the kept events hold, so counted.
    [[nodiscard]] std::size_t eventsBytes() const { return eventsBytes_; }

    void recordLoad(const QDateTime& time, int count, const QStringList& joined, const QStringList& left);
    void recordFailure(const QDateTime& time, const QString& failure = {});
    // A notice the alerts made, whether the desktop was told or not: an event, no point.
    void recordNotice(const QDateTime& time, const QString& line);

    // Oldest first.
    [[nodiscard]] const std::deque<Point>& points() const { return points_; }
    // Oldest first, except that within one load they stand so that read backwards (newest first)
    // they give who left and then who joined, each in the order the load was given them.
    [[nodiscard]] const std::deque<Event>& events() const { return events_; }
    // Every event this session recorded, the dropped ones too: a view that has shown the first n
    // knows that the rest are new.
    [[nodiscard]] std::uint64_t eventsRecorded() const { return eventsRecorded_; }
    // Every point this session recorded, the dropped ones too: what a view derived from the points
    // knows to be stale by.
    [[nodiscard]] std::uint64_t pointsRecorded() const { return pointsRecorded_; }

    [[nodiscard]] std::optional<int> lowest() const { return lowest_; }
    [[nodiscard]] std::optional<int> highest() const { return highest_; }
    // The count of the last good load.
    [[nodiscard]] std::optional<int> current() const { return current_; }
    [[nodiscard]] bool empty() const { return points_.empty(); }

    // Nobody follows the roster from `time` on (the live view switched off): the last count holds
    // until then and no longer.
    void end(const QDateTime& time) { ended_ = time; }
    [[nodiscard]] const std::optional<QDateTime>& ended() const { return ended_; }

private:
    void addEvent(Event event);

    std::size_t kept_;
    std::size_t keptBytes_;
    std::size_t eventsBytes_ = 0;
    std::deque<Point> points_;
    std::deque<Event> events_;
    std::uint64_t eventsRecorded_ = 0;
    std::uint64_t pointsRecorded_ = 0;
    std::optional<int> lowest_;
    std::optional<int> highest_;
    std::optional<int> current_;
    std::optional<QDateTime> ended_;
};

} // namespace follow
