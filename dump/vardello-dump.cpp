#include "DumpCommandLine.h"
#include "DumpFollower.h"
#include "DumpView.h"
#include "FailureLine.h"
#include "InputBytes.h"
#include "QuitOnSignal.h"

#include "FetchedRoster.h"
#include "Fetcher.h"
#include "LoadError.h"
#include "LoadResult.h"
#include "OptionTable.h"
#include "RosterAddress.h"
#include "RosterReader.h"
#include "Version.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// How the failure line names the roster given as "-".
constexpr const char* kStandardInput = "standard input";

// What the dump's exit tells.
enum class ExitStatus : int { Loaded = 0, FailureShown = 1, Usage = follow::kUsageErrorStatus, OutputLost = 3 };

int exitWith(ExitStatus status)
{
    return static_cast<int>(status);
}

int usageError(const std::string& why)
{
    std::fputs(follow::usageErrorText("vardello-dump", why).c_str(), stderr);
    return exitWith(ExitStatus::Usage);
}

// A dump that didn't reach its reader must not look like a good load.
int outputLost(int error)
{
    const std::string line = std::string("vardello-dump: cannot write the output: ") + std::strerror(error) + '\n';
    std::fputs(line.c_str(), stderr);
    return exitWith(ExitStatus::OutputLost);
}

// Standard output closed, its last bytes written: the error that lost any of them, or 0.
int closeStandardOutput(int earlier)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    int error = earlier != 0 ? earlier : flushed ? 0 : errno != 0 ? errno : EIO;
    errno = 0;
    if (std::fclose(stdout) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    return error;
}

// How the failure line names the roster: as it was given, standard input in words.
std::string rosterName(const DumpCommandLine& line)
{
    return line.fromStdin ? kStandardInput : line.file;
}

// The roster on standard input, read whole and loaded as a file of those bytes would be.
roster::LoadResult loadStandardInput()
{
    const InputBytes input = InputBytes::readAll(STDIN_FILENO);
    if (input.error == 0 && !input.tooLarge)
        return roster::RosterReader().loadBytes(input.bytes);
    if (input.tooLarge)
        return roster::RosterReader::failed(roster::LoadError(
            "more than " + std::to_string(InputBytes::kLimit >> 20) + " MiB", roster::LoadFailure::TooLarge));
    return roster::RosterReader::failed(
        roster::LoadError(std::string("cannot read: ") + std::strerror(input.error), roster::LoadFailure::ReadFailed));
}

roster::LoadResult fetchOnce(int argc, char** argv, const QUrl& url)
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
    return fetch::loadFetched(fetched);
}

// The one way a single load is printed, whatever it was read from: the failure line on standard
// error, then the load on standard output.
int print(const roster::LoadResult& load, const DumpCommandLine& line)
{
    if (load.failed())
        std::fputs(failureLine(rosterName(line), load.failureKind(), load.failureCause()).c_str(), stderr);
    DumpView view(line.json ? DumpView::Format::Json : DumpView::Format::Text, stdout);
    view.print(load);
    view.finish();
    if (const int error = closeStandardOutput(view.writeError()); error != 0)
        return outputLost(error);
    return exitWith(view.failureShown() ? ExitStatus::FailureShown : ExitStatus::Loaded);
}

int followFile(int argc, char** argv, const DumpCommandLine& line, const QUrl& url)
{
    QCoreApplication application(argc, argv);
    // A reader that went away is an output that can't be written, not a reason to die unseen.
    std::signal(SIGPIPE, SIG_IGN);
    // A closed terminal ends it as a kill does; a reader that stopped reading holds none of them up.
    const QuitOnSignal quit({SIGINT, SIGTERM, SIGHUP});
    // A file is followed by its local name; an address goes by the name it was given.
    const std::string name = url.isValid() ? line.file : line.address.localName.toStdString();
    roster::RosterReader reader;
    DumpFollower follower(line.json ? DumpFollower::Format::Json : DumpFollower::Format::Text, name, reader, stdout,
                          [] { QCoreApplication::quit(); });
    if (url.isValid())
        follower.poll(url, std::chrono::seconds(line.interval));
    else
        follower.start();
    // The first load is printed before the event loop runs, and its output may be lost already.
    if (!follower.outputLost())
        QCoreApplication::exec();
    return follower.outputLost() ? outputLost(follower.outputError()) : exitWith(ExitStatus::Loaded);
}

} // namespace

int main(int argc, char** argv)
{
    const DumpCommandLine line = DumpCommandLine::parse(argc, argv);
    switch (line.action) {
    case DumpCommandLine::Action::Help:
        std::fputs(DumpCommandLine::help().c_str(), stdout);
        if (const int error = closeStandardOutput(0); error != 0)
            return outputLost(error);
        return exitWith(ExitStatus::Loaded);
    case DumpCommandLine::Action::Version:
        std::fputs(follow::versionText("vardello-dump", kVardelloVersion).c_str(), stdout);
        if (const int error = closeStandardOutput(0); error != 0)
            return outputLost(error);
        return exitWith(ExitStatus::Loaded);
    case DumpCommandLine::Action::UsageError:
        return usageError(line.error);
    case DumpCommandLine::Action::Dump:
        break;
    }
    const bool web = line.address.kind == fetch::RosterAddress::Kind::Web;
    if (line.watch)
        return followFile(argc, argv, line, web ? line.address.url : QUrl());
    if (web)
        return print(fetchOnce(argc, argv, line.address.url), line);
    if (line.fromStdin)
        return print(loadStandardInput(), line);
    return print(roster::RosterReader().load(line.address.localName.toStdString()), line);
}
