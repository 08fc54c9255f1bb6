/*
 * Loads a roster once, or again and again, and prints the result to stdout, with the outcome
 * handed back as the exit status. main answers help, version and usage errors on the spot and
 * passes a real dump to dumpOnce or, when watching, to followFile. dumpOnce creates no application
 * object: it records one load and replays it into a view. followFile sets up Qt's event loop and
 * stays in it until a signal or a lost output ends it.
 */
#include "DumpCommandLine.h"
#include "DumpFollower.h"
#include "DumpView.h"
#include "QuitOnSignal.h"

#include "Document.h"
#include "Recording.h"
#include "Version.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

// The exit statuses at the end of the text are literals in usageError (2), outputLost (3) and
// dumpOnce (0 or 1), so a change there has to be made here too.
constexpr const char* kUsage = "usage: vardello-dump [OPTION]... FILE\n"
                               "Loads the roster FILE as the window's load button does and prints what the\n"
                               "window would show: the header labels the load set, one line per player row,\n"
                               "and the failure message if the load showed it.\n"
                               "\n"
                               "  -h, --help     print this help and exit\n"
                               "      --version  print the version and exit\n"
                               "      --watch    follow FILE: load and print it again whenever it changes\n"
                               "      --json     print JSON instead of text\n"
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
                               "a failure. It runs until SIGINT, SIGTERM or SIGHUP, and then exits 0, even\n"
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

// The load runs to its end before anything is printed; the recording is then replayed into the
// view. Lost output outranks a failed load: the status is then 3, even if the view showed the
// failure message.
int dumpOnce(const DumpCommandLine& line)
{
    roster::Document document;
    const roster::Recording load = roster::recordLoad(document, line.file);
    DumpView view(line.json ? DumpView::Format::Json : DumpView::Format::Text, line.file, stdout);
    load.replay(view);
    view.finish();
    // stdout is buffered, so a full disk may come to light only at the flush. ferror also catches
    // a write that failed earlier, which the last flush alone need not report.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return outputLost();
    return view.failureShown() ? 1 : 0;
}

int followFile(int argc, char** argv, const DumpCommandLine& line)
{
    QCoreApplication application(argc, argv);
    // A reader that went away is an output that can't be written, not a reason to die unseen.
    std::signal(SIGPIPE, SIG_IGN);
    // A closed terminal ends it as a kill does; a reader that stopped reading holds none of them up.
    const QuitOnSignal quit({SIGINT, SIGTERM, SIGHUP});
    // Declared before the follower that is given it, so it is destroyed after the follower.
    roster::Document document;
    DumpFollower follower(line.json ? DumpFollower::Format::Json : DumpFollower::Format::Text, line.file, document,
                          stdout, [] { QCoreApplication::quit(); });
    // QCoreApplication::quit() has no effect before exec() is running, so the callback can't stop
    // a loop that hasn't started. That is why the follower is asked about lost output between
    // start() and exec().
    follower.start();
    // The first load is printed before the event loop runs, and its output may be lost already.
    if (!follower.outputLost())
        QCoreApplication::exec();
    // Unlike dumpOnce, a watch doesn't turn a failed load into status 1: it ends with 3 for lost
    // output and 0 otherwise.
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
    return line.watch ? followFile(argc, argv, line) : dumpOnce(line);
}
