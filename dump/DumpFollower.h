#pragma once

#include "DumpView.h"
#include "LiveLoop.h"
#include "LoadResult.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace roster {
class RosterReader;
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
    // One of several rosters: each record names it, "roster" in JSON, a first line in text.
    void nameRecords(std::string rosterName) { rosterName_ = std::move(rosterName); }
    // Called with every load that prints a record, after its record is built.
    void onCounted(std::function<void(const roster::LoadResult&)> counted) { counted_ = std::move(counted); }

private:
    // Prints a loaded attempt and keeps it as the last good load.
    void loaded(roster::LoadResult load, const follow::LiveSession::Reload& reload) override;
    void failed(roster::LoadResult failure) override;
    // The JSON record of `load` with the labels as they stand, `moreFields` before "modified".
    [[nodiscard]] std::string jsonRecord(const roster::LoadResult& load, bool withFailure, std::string_view moreFields);
    void takeLabels(const roster::LoadResult& load);
    // The fields a record carries before "modified": its roster's name, if named, and `fields`.
    [[nodiscard]] std::string withName(std::string fields) const;
    void write(std::string record);

    Format format_;
    std::string fileName_;
    std::FILE* out_;
    std::function<void()> onOutputLost_;
    bool outputLost_ = false;
    int outputError_ = 0;
    QUrl url_;
    std::optional<std::string> rosterName_;
    std::function<void(const roster::LoadResult&)> counted_;
    // What the labels showed after the last record, as the window's labels keep their text.
    DumpView::Labels labels_;
    // The last good load, whose labels and rows a failure's record carries.
    roster::LoadResult good_;
    follow::LiveLoop loop_;
};
