#pragma once

#include "HistorySource.h"
#include "RecordingReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace follow {

// A recording read as a HistorySource, one roster of it at a time, for the history window. It
// reads the file as it stood at the last refresh(), which the owner calls to follow a recorder
// that goes on writing; what the file can't give (a damaged page) reads as nothing, and error()
// says why.
//
// A count holds from its load until the next one or the end of the recorder's run, whichever
// comes first: a roster nobody rewrote holds its count, however long; a time the recorder was
// stopped reads as unknown, as does the time after a killed recorder's last sign of life. A load
// recorded before the file kept runs holds for no longer than two minutes (kHold), and the
// roster's last load of such a file not at all. Columns of two minutes and more are counted from
// the recording's per-minute and per-hour counts, each column's mean the mean of its loads (the
// recorder loads at a steady pace, so it is the mean over time as near as a column shows) with
// the count held into it from the load before, up to its first load, in its band and, for that
// share of the column, its mean; a column without loads from the count that holds over it;
// narrower ones from the loads themselves, weighted by how long each count held. The names
// offered are read whole once, then as the recorder adds them.
class RecordingHistorySource final : public HistorySource {
public:
    static constexpr qint64 kHold = 2 * 60 * 1000;

    explicit RecordingHistorySource(RecordingReader reader);

    // The rosters recorded, in the order first recorded, as their bytes.
    [[nodiscard]] const std::vector<std::string>& rosters() const { return rosters_; }
    // The roster shown; the first recorded until another is chosen.
    [[nodiscard]] const std::string& roster() const { return roster_; }
    void setRoster(const std::string& roster);
    // Reads again what the recording holds; whether it changed (a load was added).
    bool refresh();
    // Why the last query failed, if it did.
    [[nodiscard]] const std::optional<StoreError>& error() const { return error_; }
    // The reader, for the window's export.
    [[nodiscard]] RecordingReader& reader() const { return reader_; }

    [[nodiscard]] std::optional<std::pair<qint64, qint64>> timeRange() const override;
    [[nodiscard]] Summary summary() const override;
    [[nodiscard]] std::vector<Bucket> counts(qint64 from, qint64 to, int buckets) const override;
    [[nodiscard]] std::optional<Load> nearestLoad(qint64 at) const override;
    [[nodiscard]] std::vector<Session> sessions(const QString& name, qint64 from, qint64 to) const override;
    [[nodiscard]] std::vector<Event> events(qint64 from, qint64 to, const QString& name) const override;
    [[nodiscard]] QStringList names() const override;

private:
    [[nodiscard]] std::vector<Bucket> narrowCounts(qint64 from, qint64 to, int buckets) const;
    [[nodiscard]] std::vector<Bucket> wideCounts(qint64 from, qint64 to, int buckets) const;
    void note(const std::optional<StoreError>& error) const;
    void forgetNames();
    // Adds the names of the player rows and crowds recorded since the last reading.
    void readNewNames();
    // Until when a load at `at` holds its count, the roster's next load aside.
    [[nodiscard]] qint64 holdUntil(qint64 at) const;

    mutable RecordingReader reader_;
    std::vector<std::string> rosters_;
    std::string roster_;
    std::optional<std::pair<qint64, qint64>> range_;
    std::vector<std::pair<qint64, qint64>> runs_; // each run's start and end, in time order
    Summary summary_;
    QStringList names_; // sorted, each once
    std::int64_t lastPlayer_ = 0; // the last player row and crowd whose names are in names_
    std::int64_t lastCrowd_ = 0;
    mutable std::optional<StoreError> error_;
};

} // namespace follow
