#pragma once

#include "Document.h"
#include "DumpView.h"
#include "RosterFollower.h"
#include "RosterPoller.h"

#include <cstdio>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// vardello-dump --watch: loads the roster again each time it has changed and
// prints one record per load that counts, a good one or one that still failed
// after its retries. An attempt that is going to be retried prints nothing.
//
// Text: the first good load in full, then per good load one line for each
// player who left ("- NAME"), then one for each who joined ("+ NAME"), nothing
// when no one came or went; a failed load prints its message line. JSON: one
// object per line for every load that counts, with "joined" and "left" added.
// Players are compared with the last good load, never with a failed one.
class DumpFollower {
public:
    enum class Format { Text, Json };

    // `onOutputLost` is called once a record could not be written; the follower
    // has stopped by then.
    DumpFollower(Format format, std::string fileName, std::FILE* out, std::function<void()> onOutputLost);
    DumpFollower(const DumpFollower&) = delete;
    DumpFollower& operator=(const DumpFollower&) = delete;
    ~DumpFollower();

    // Follows the file and prints its first load, or the failure of it.
    void start();
    // Follows the roster at `url` instead, asking for it every `interval`. A fetch that still
    // fails after its retries prints the load's failure, and its cause on standard error.
    void poll(const QUrl& url, std::chrono::seconds interval);
    [[nodiscard]] bool outputLost() const { return outputLost_; }

private:
    // One load, of the file or of a fetch's result.
    [[nodiscard]] follow::Attempt attempt(const fetch::FetchResult* fetched);
    void printFailure();
    void write(const std::string& record);

    Format format_;
    std::string fileName_;
    std::FILE* out_;
    std::function<void()> onOutputLost_;
    bool outputLost_ = false;
    roster::Document document_;
    follow::RosterFollower follower_;
    follow::RosterPoller poller_;
    QUrl url_;
    // Why the last failed attempt failed, for standard error once it counts.
    std::string failedCause_;
    // What the labels showed after the last record, as the window's labels keep their text.
    DumpView::Labels labels_;
    // The names of the last good load, once there was one.
    std::vector<std::string> good_;
    bool haveGood_ = false;
    // The last failed attempt's record and labels, printed if its retries fail too.
    std::string failedRecord_;
    DumpView::Labels failedLabels_;
};
