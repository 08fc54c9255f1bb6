#include "WatchedRoster.h"

#include "LoadRecorder.h"

namespace {

// A file is followed by its local name; an address goes by the name it was given.
std::string followedName(const DumpCommandLine::Roster& roster)
{
    return roster.address.kind == fetch::RosterAddress::Kind::Web ? roster.name
                                                                  : roster.address.localName.toStdString();
}

} // namespace

WatchedRoster::WatchedRoster(const DumpCommandLine::Roster& roster, std::size_t index, const Shared& shared)
    : roster_(roster), interval_(shared.interval), recorder_(shared.recorder),
      follower_(shared.format, followedName(roster), reader_, shared.out, shared.onOutputLost)
{
    if (shared.named)
        follower_.nameRecords(roster_.name);
    if (recorder_)
        follower_.onCounted([this](const roster::LoadResult& load, const follow::LiveSession::SharedLoad& held) {
            record(load, held);
        });
    if (shared.exporter)
        follower_.exportTo(*shared.exporter, index);
    if (shared.alerts)
        follower_.alert(*shared.alerts, QString::fromLocal8Bit(roster_.name), shared.untilNotified, shared.onNotified);
}

void WatchedRoster::start()
{
    if (roster_.address.kind == fetch::RosterAddress::Kind::Web)
        follower_.poll(roster_.address.url, interval_);
    else
        follower_.start();
}

void WatchedRoster::record(const roster::LoadResult& load, const follow::LiveSession::SharedLoad& held)
{
    // Recorded by the name as given, as a reader asks for it; a fault is said and following goes on.
    if (const std::optional<std::string> fault =
            recorder_->record(roster_.name, load, held))
        std::fputs(("vardello-dump: " + *fault + "\n").c_str(), stderr);
}
