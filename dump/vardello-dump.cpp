#include "DumpCommandLine.h"
#include "DumpFollower.h"
#include "DumpView.h"
#include "FailureLine.h"
#include "InputBytes.h"
#include "QuitOnSignal.h"

#include "Document.h"
#include "FetchedRoster.h"
#include "Fetcher.h"
#include "LoadError.h"
#include "LoadRoster.h"
#include "OptionTable.h"
#include "Recording.h"
#include "RosterAddress.h"
#include "Version.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// How the failure line names the roster given as "-".
constexpr const char* kStandardInput = "standard input";

int usageError(const std::string& why)
{
    std::fputs(follow::usageErrorText("vardello-dump", why).c_str(), stderr);
    return follow::kUsageErrorStatus;
}

// A dump that didn't reach its reader must not look like a good load.
int outputLost()
{
    std::fputs("vardello-dump: cannot write the output\n", stderr);
    return 3;
}

// How the failure line names the roster: as it was given, standard input in words.
std::string rosterName(const DumpCommandLine& line)
{
    return line.fromStdin ? kStandardInput : line.file;
}

// The roster on standard input, read whole and loaded as a file of those bytes would be.
roster::Recording loadStandardInput(roster::Document& document)
{
    const InputBytes input = InputBytes::readAll(STDIN_FILENO);
    if (input.error == 0 && !input.tooLarge)
        return roster::recordLoad(document, kStandardInput, input.bytes);
    roster::Recording failed(kStandardInput);
    if (input.tooLarge)
        roster::FailLoad(failed, roster::LoadError("more than " + std::to_string(InputBytes::kLimit >> 20) + " MiB",
                                                   roster::LoadFailure::TooLarge));
    else
        roster::FailLoad(failed, roster::LoadError(std::string("cannot read: ") + std::strerror(input.error),
                                                   roster::LoadFailure::ReadFailed));
    return failed;
}

int dumpOnce(const DumpCommandLine& line)
{
    roster::Document document;
    const roster::Recording load = line.fromStdin ? loadStandardInput(document)
                                                  : roster::recordLoad(document, line.address.localName.toStdString());
    if (load.failed())
        std::fputs(failureLine(rosterName(line), load.failureKind(), load.failureCause()).c_str(), stderr);
    DumpView view(line.json ? DumpView::Format::Json : DumpView::Format::Text, load.fileName(), stdout);
    load.replay(view);
    view.finish();
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return outputLost();
    return view.failureShown() ? 1 : 0;
}

int dumpFetched(int argc, char** argv, const DumpCommandLine& line, const QUrl& url)
{
    QCoreApplication application(argc, argv);
    fetch::Fetcher fetcher;
    fetch::FetchResult fetched;
    QObject::connect(&fetcher, &fetch::Fetcher::finished, [&](const fetch::FetchResult& result) {
        fetched = result;
        QCoreApplication::quit();
    });
    fetcher.fetch(url);
    QCoreApplication::exec();

    roster::Document document;
    const roster::Recording load = fetch::recordFetch(document, fetched, line.file);
    DumpView view(line.json ? DumpView::Format::Json : DumpView::Format::Text, line.file, stdout);
    load.replay(view);
    if (load.failed())
        std::fputs(failureLine(rosterName(line), load.failureKind(), load.failureCause()).c_str(), stderr);
    view.finish();
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return outputLost();
    return view.failureShown() ? 1 : 0;
}

int followFile(int argc, char** argv, const DumpCommandLine& line, const QUrl& url)
{
    QCoreApplication application(argc, argv);
    // A reader that went away is an output that can't be written, not a reason to die unseen.
    std::signal(SIGPIPE, SIG_IGN);
    // A closed terminal ends it as a kill does; a reader that stopped reading holds none of them up.
    const QuitOnSignal quit({SIGINT, SIGTERM, SIGHUP});
    roster::Document document;
    // A file is followed by its local name; an address goes by the name it was given.
    const std::string name = url.isValid() ? line.file : line.address.localName.toStdString();
    DumpFollower follower(line.json ? DumpFollower::Format::Json : DumpFollower::Format::Text, name, document,
                          stdout, [] { QCoreApplication::quit(); });
    if (url.isValid())
        follower.poll(url, std::chrono::seconds(line.interval));
    else
        follower.start();
    // The first load is printed before the event loop runs, and its output may be lost already.
    if (!follower.outputLost())
        QCoreApplication::exec();
    return follower.outputLost() ? outputLost() : 0;
}

int historyExit(HistoryCommand::Outcome outcome)
{
    switch (outcome) {
    case HistoryCommand::Outcome::Printed: return 0;
    case HistoryCommand::Outcome::Refused: return 1;
    case HistoryCommand::Outcome::OutputLost: return outputLost();
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const DumpCommandLine line = DumpCommandLine::parse(argc, argv);
    switch (line.action) {
    case DumpCommandLine::Action::Help:
        std::fputs(DumpCommandLine::help().c_str(), stdout);
        return 0;
    case DumpCommandLine::Action::Version:
        std::fputs(follow::versionText("vardello-dump", kVardelloVersion).c_str(), stdout);
        return 0;
    case DumpCommandLine::Action::UsageError:
        return usageError(line.error);
    case DumpCommandLine::Action::History:
        return historyExit(line.history.run(stdout, stderr));
    case DumpCommandLine::Action::Dump:
        break;
    }
    if (line.address.kind == fetch::RosterAddress::Kind::Web)
        return line.watch ? followFile(argc, argv, line, line.address.url)
                          : dumpFetched(argc, argv, line, line.address.url);
    return line.watch ? followFile(argc, argv, line, {}) : dumpOnce(line);
}
