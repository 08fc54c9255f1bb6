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
#include "Recording.h"
#include "RosterAddress.h"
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
                               "With --watch, FILE written in place is loaded again once its writer has closed\n"
                               "it and it has stayed as it was for 50 ms, or while held open once it has been\n"
                               "quiet for a second; a new file renamed over it is loaded at once. One that\n"
                               "never stays quiet fails as \"the file keeps changing\" after three seconds. A\n"
                               "load that fails is tried again three times, 0.3 s apart, before its failure is\n"
                               "printed, once until the outcome changes (a file that is gone prints it once).\n"
                               "The text output shows the first good load in full, then for each later one a\n"
                               "line \"- NAME\" per player who left and after those a line \"+ NAME\" per player\n"
                               "who joined; a failed load prints the message line. With --json each load prints\n"
                               "the object above on one line, with \"joined\" and \"left\" added, the names that\n"
                               "came and went since the last good load, and \"modified\", when the roster shown\n"
                               "was written; a failed load's object carries the last good load's labels and\n"
                               "rows. A roster with no player in players is a server with nobody online, not a\n"
                               "failure. With a URL, --watch asks for the roster again every --interval\n"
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

int usageError(const std::string& why)
{
    std::fprintf(stderr, "vardello-dump: %s\nTry 'vardello-dump --help'.\n", why.c_str());
    return 2;
}

// A dump that didn't reach its reader must not look like a good load.
int outputLost()
{
    std::fputs("vardello-dump: cannot write the output\n", stderr);
    return 3;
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
    const roster::Recording load =
        line.fromStdin ? loadStandardInput(document) : roster::recordLoad(document, line.file);
    if (load.failed())
        std::fputs(failureLine(load.fileName(), load.failureKind(), load.failureCause()).c_str(), stderr);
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
        std::fputs(failureLine(url.toDisplayString().toLocal8Bit().toStdString(), load.failureKind(),
                               load.failureCause())
                       .c_str(),
                   stderr);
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
    DumpFollower follower(line.json ? DumpFollower::Format::Json : DumpFollower::Format::Text, line.file, document,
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

} // namespace

int main(int argc, char** argv)
{
    const DumpCommandLine line = DumpCommandLine::parse(argc, argv);
    switch (line.action) {
    case DumpCommandLine::Action::Help:
        std::fputs(kUsage, stdout);
        return 0;
    case DumpCommandLine::Action::Version:
        std::printf("vardello-dump %s\n", kVardelloVersion);
        return 0;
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
        return line.watch ? followFile(argc, argv, line, address.url) : dumpFetched(argc, argv, line, address.url);
    case fetch::RosterAddress::Kind::FileName:
        // A file: address names its file; any other name stays the bytes it was given.
        if (address.fileName != QString::fromLocal8Bit(line.file.c_str()))
            named.file = QFile::encodeName(address.fileName).toStdString();
        break;
    }
    return named.watch ? followFile(argc, argv, named, {}) : dumpOnce(named);
}
