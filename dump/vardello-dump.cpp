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
#include "RosterAddress.h"
#include "RosterReader.h"
#include "Version.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// How the failure line names the roster given as "-".
constexpr const char* kStandardInput = "standard input";

constexpr const char* kUsage = "usage: vardello-dump [OPTION]... FILE\n"
                               "       vardello-dump [OPTION]... URL\n"
                               "Loads the roster FILE, or the roster at the http or https URL, as the window's\n"
                               "load button does and prints what the window would show: the header labels the\n"
                               "load set, one line per player row, and the failure message if the load showed\n"
                               "it. When FILE is -, the roster is read from standard input. A load that fails,\n"
                               "a fetch included, also says why on standard error, in one line:\n"
                               "\"vardello-dump: FILE: cause\".\n"
                               "\n"
                               "  -h, --help     print this help and exit\n"
                               "      --version  print the version and exit\n"
                               "      --watch    follow FILE: load and print it again whenever it changes\n"
                               "      --json     print JSON instead of text\n"
                               "      --interval SECONDS\n"
                               "                 with --watch and a URL, ask for the roster again this often\n"
                               "                 (default 5, at least 1)\n"
                               "\n"
                               "With --watch, FILE is loaded again once it has been quiet for a quarter of a\n"
                               "second after a change, and a second after the first change at the latest when\n"
                               "it never goes quiet; a load that fails is tried again three times, 0.3 s\n"
                               "apart, before its failure is printed (a file that is gone prints it once). The\n"
                               "text output shows the first good load in full, then for each later one a line\n"
                               "\"- NAME\" per player who left and after those a line \"+ NAME\" per player who\n"
                               "joined; a failed load prints the message line. With --json each load prints\n"
                               "the object above on one line, with \"joined\" and \"left\" added, the names that\n"
                               "came and went since the last good load, and \"modified\", when the roster shown\n"
                               "was written; a failed load's object carries the last good load's labels and\n"
                               "rows. A roster with no player in players is a server with nobody online, not\n"
                               "a failure. With a URL, --watch asks for the roster again every --interval\n"
                               "seconds; an answer that it has not changed prints nothing, and a failed request\n"
                               "is tried again three times within the interval before its failure is printed,\n"
                               "its cause on standard error; \"modified\" is then the response's Last-Modified,\n"
                               "else when it was fetched.\n"
                               "It runs until SIGINT, SIGTERM or SIGHUP, and then exits 0, even\n"
                               "while its reader has stopped reading.\n"
                               "The dump only reads: it writes no file.\n"
                               "\n"
                               "Exit status: 0 loaded, 1 the load showed its failure message, 2 usage error,\n"
                               "3 the output could not be written.\n";

// What the dump's exit tells.
enum class ExitStatus : int { Loaded = 0, FailureShown = 1, Usage = 2, OutputLost = 3 };

int exitWith(ExitStatus status)
{
    return static_cast<int>(status);
}

int usageError(const std::string& why)
{
    std::fprintf(stderr, "vardello-dump: %s\nTry 'vardello-dump --help'.\n", why.c_str());
    return exitWith(ExitStatus::Usage);
}

// A dump that didn't reach its reader must not look like a good load.
int outputLost()
{
    std::fputs("vardello-dump: cannot write the output\n", stderr);
    return exitWith(ExitStatus::OutputLost);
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

// The one way a single load is printed, whatever it was read from; `name` names it in the
// failure line.
int print(const roster::LoadResult& load, const std::string& name, bool json)
{
    if (load.failed())
        std::fputs(failureLine(name, load.failureKind(), load.failureCause()).c_str(), stderr);
    DumpView view(json ? DumpView::Format::Json : DumpView::Format::Text, stdout);
    view.print(load);
    view.finish();
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return outputLost();
    return exitWith(view.failureShown() ? ExitStatus::FailureShown : ExitStatus::Loaded);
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

int followFile(int argc, char** argv, const DumpCommandLine& line, const QUrl& url)
{
    QCoreApplication application(argc, argv);
    // A reader that went away is an output that can't be written, not a reason to die unseen.
    std::signal(SIGPIPE, SIG_IGN);
    // A closed terminal ends it as a kill does; a reader that stopped reading holds none of them up.
    const QuitOnSignal quit({SIGINT, SIGTERM, SIGHUP});
    DumpFollower follower(line.json ? DumpFollower::Format::Json : DumpFollower::Format::Text, line.file, stdout,
                          [] { QCoreApplication::quit(); });
    if (url.isValid())
        follower.poll(url, std::chrono::seconds(line.interval));
    else
        follower.start();
    // The first load is printed before the event loop runs, and its output may be lost already.
    if (!follower.outputLost())
        QCoreApplication::exec();
    return follower.outputLost() ? outputLost() : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const DumpCommandLine line = DumpCommandLine::parse(argc, argv);
    switch (line.action) {
    case DumpCommandLine::Action::Help:
        std::fputs(kUsage, stdout);
        return exitWith(ExitStatus::Loaded);
    case DumpCommandLine::Action::Version:
        std::printf("vardello-dump %s\n", kVardelloVersion);
        return exitWith(ExitStatus::Loaded);
    case DumpCommandLine::Action::UsageError:
        return usageError(line.error);
    case DumpCommandLine::Action::Dump:
        break;
    }
    const fetch::RosterAddress address = fetch::RosterAddress::parse(QString::fromLocal8Bit(line.file.c_str()));
    DumpCommandLine named = line;
    switch (address.kind) {
    case fetch::RosterAddress::Kind::Refused:
        return usageError(address.reason.toStdString());
    case fetch::RosterAddress::Kind::Web:
        if (line.watch)
            return followFile(argc, argv, line, address.url);
        return print(fetchOnce(argc, argv, address.url), address.url.toDisplayString().toLocal8Bit().toStdString(),
                     line.json);
    case fetch::RosterAddress::Kind::FileName:
        // A file: address names its file; any other name stays the bytes it was given.
        if (address.fileName != QString::fromLocal8Bit(line.file.c_str()))
            named.file = QFile::encodeName(address.fileName).toStdString();
        break;
    }
    if (named.watch)
        return followFile(argc, argv, named, {});
    if (named.fromStdin)
        return print(loadStandardInput(), kStandardInput, named.json);
    return print(roster::RosterReader().load(named.file), named.file, named.json);
}
