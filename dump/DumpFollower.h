#pragma once

#include "Alerts.h"
#include "DumpView.h"
#include "LiveLoop.h"
#include "LoadResult.h"

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace roster {
class RosterReader;
}

namespace dumpmetrics {
class MetricsExporter;
}

// vardello-dump --watch: loads the roster again each time it has changed and
// prints one record per load that counts, a good one or one that still failed
// after its retries. An attempt that is going to be retried prints nothing.
//
// Text: the first good load in full, then per good load one line for each
// player who left ("- NAME"), then one for each who joined ("+ NAME"), nothing
// when no one came or went; a failed load prints its message line. JSON: one
// object per line for every load that counts, with "joined", "left" and
// "modified" added. Players are compared with the last good load, never with a
// failed one, and a failed load's record carries the labels and rows that the
// window goes on showing: the last good load's, once there was one; why the
// load failed goes to standard error, one line per failed record. A failure is
// printed once until the outcome changes. A roster with no player in `players`
// is an empty server, not a failure. One of several rosters names itself in each record.
//
// With alert rules, each record carries the notices its load caused: JSON as "notices", a list
// of strings, in every record (empty when nothing was to tell); text as a line "Notice: TEXT" each,
// after the record's own lines. A roster that stays down tells so when its time is up, without a
// load: then the record is the notices alone, {"notices": [...]} or their lines.
class DumpFollower : private follow::LiveLoop::Owner {
public:
    enum class Format { Text, Json };

    // `onOutputLost` is called once a record could not be written; the follower
    // has stopped by then. A record cut short by one of QuitOnSignal's signals,
    // while its reader had stopped reading, stops the follower too, but is not
    // an output lost: the quit is on its way. Every load goes through `document`.
    DumpFollower(Format format, std::string fileName, roster::RosterReader& document, std::FILE* out,
                 std::function<void()> onOutputLost);
    DumpFollower(const DumpFollower&) = delete;
    DumpFollower& operator=(const DumpFollower&) = delete;
    ~DumpFollower() override;

    // Follows the file and prints its first load, or the failure of it.
    void start();
    // Follows the roster at `url` instead, asking for it every `interval`. A fetch that still
    // fails after its retries prints the load's failure, and its cause on standard error.
    void poll(const QUrl& url, std::chrono::seconds interval);
    [[nodiscard]] bool outputLost() const { return outputLost_; }
    // Why the output was lost: the failed write's error.
    [[nodiscard]] int outputError() const { return outputError_; }
    // Still following: no output lost, no --until-notified notice yet.
    [[nodiscard]] bool isOn() const { return loop_.isOn(); }

    // Counts every load that counts into the exporter's roster at `index`. Before start().
    void exportTo(dumpmetrics::MetricsExporter& exporter, std::size_t index);
    // Tells what `rules` ask for; with `untilNotified`, stops after the first record with a
    // notice and calls `onNotified`. Before start(); `fallbackName` names the server until a load does.
    void alert(follow::AlertRules rules, const QString& fallbackName, bool untilNotified,
               std::function<void()> onNotified);
    // One of several rosters: each record names it, "roster" in JSON, a first line in text.
    void nameRecords(std::string rosterName) { rosterName_ = std::move(rosterName); }
    // Called with every load that prints a record, after its record is built, and for a good load
    // what holds it (the last good load kept, for a recorder that keeps views of its names).
    using Counted = std::function<void(const roster::LoadResult&, const follow::LiveSession::SharedLoad& held)>;
    void onCounted(Counted counted) { counted_ = std::move(counted); }

private:
    // Prints a loaded attempt and keeps it as the last good load.
    void loaded(follow::LiveSession::SharedLoad shared, const follow::LiveSession::Reload& reload) override;
    void failed(roster::LoadResult failure) override;
    // The JSON record of `load` with the labels as they stand, `moreFields` before "modified".
    [[nodiscard]] std::string jsonRecord(const roster::LoadResult& load, bool withFailure, std::string_view moreFields);
    void takeLabels(const roster::LoadResult& load);
    // The fields a record carries before "modified": its roster's name, if named, and `fields`.
    [[nodiscard]] std::string withName(std::string fields) const;
    void write(std::string record);
    // The load counted into the metrics and the alerts; the notices it caused.
    [[nodiscard]] std::vector<follow::Notice> countIn(const roster::LoadResult* good,
                                                      const std::vector<std::string_view>& joined,
                                                      const follow::LoadedNames& left);
    [[nodiscard]] std::string noticesField(const std::vector<follow::Notice>& notices) const;
    static void appendNoticeLines(std::string& record, const std::vector<follow::Notice>& notices);
    void armDeadline();
    void deadlineReached();
    // After a record is written: the first notice ends an --until-notified watch.
    void noticesWritten(const std::vector<follow::Notice>& notices);

    Format format_;
    std::string fileName_;
    std::FILE* out_;
    std::function<void()> onOutputLost_;
    bool outputLost_ = false;
    int outputError_ = 0;
    QUrl url_;
    std::optional<std::string> rosterName_;
    Counted counted_;
    // What the labels showed after the last record, as the window's labels keep their text.
    DumpView::Labels labels_;
    // The last good load, whose labels and rows a failure's record carries.
    // Shared with the live session, which compares the next load with it.
    follow::LiveSession::SharedLoad good_;
    follow::LiveLoop loop_;

    // What the roster's watch exports and tells, beside its records.
    dumpmetrics::MetricsExporter* exporter_ = nullptr;
    std::size_t exportIndex_ = 0;
    std::optional<follow::Alerts> alerts_;
    bool untilNotified_ = false;
    std::function<void()> onNotified_;
    // Fires at the alerts' next deadline, for a down notice that no load brings.
    QTimer deadline_;
};
