#include "ApplicationTitle.h"
#include "CommandLine.h"
#include "Main.h"

#include <QApplication>
#include <QFile>
#include <QProcessEnvironment>

#include <cstdio>

namespace {

// The argument that reads as `text`, as the bytes it was given in: the program's arguments as
// text are argv decoded one for one, and a name that isn't valid UTF-8 doesn't encode back. The
// file comes after any option of the same text, so the last one that matches is it.
QByteArray givenBytes(int argc, char** argv, const QString& text)
{
    for (int i = argc - 1; i > 0; --i)
        if (QFile::decodeName(argv[i]) == text)
            return QByteArray(argv[i]);
    return QFile::encodeName(text);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(QFile::decodeName(argv[i]));
    // Help and the version need no display. Before the toolkit has taken its
    // own options they read as unknown, so anything else waits until it has.
    if (const CommandLine early = parseCommandLine(arguments);
        early.action == CommandLine::Action::Help || early.action == CommandLine::Action::Version)
        return finish(early);
    // Without a display the toolkit would abort with a message of its own.
    if (const auto missing = missingDisplay(arguments, QProcessEnvironment::systemEnvironment())) {
        std::fputs(missing->toLocal8Bit().constData(), stderr);
        return 1;
    }

    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(applicationTitle(QFile::decodeName(argc > 0 ? argv[0] : "")));
    const CommandLine command = parseCommandLine(QCoreApplication::arguments());
    if (command.action != CommandLine::Action::Run)
        return finish(command);

    TForm1 Form1;
    if (command.file)
        Form1.loadWhenShown(givenBytes(argc, argv, *command.file));
    Form1.watchPlayers(command.notify);
    if (command.watch)
        Form1.liveWhenShown();
    Form1.show();
    return QApplication::exec();
}
