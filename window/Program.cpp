#include "ApplicationTitle.h"
#include "CommandLine.h"
#include "Main.h"
#include "X11Display.h"

#include <QApplication>
#include <QFile>
#include <QProcessEnvironment>

namespace {

// The desktop entry's id: docks find the window's entry and icon by it.
constexpr const char* kDesktopId = "cz.vardello.Viewer";

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(QFile::decodeName(argv[i]));
    // Help, the version and a usage error need no display, and without a
    // display that answers the toolkit would abort with a message of its own.
    if (const auto answer = answerBeforeToolkit(arguments, QProcessEnvironment::systemEnvironment(), xDisplayAnswers))
        return finish(*answer);

    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(applicationTitle(QFile::decodeName(argc > 0 ? argv[0] : "")));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));
    const CommandLine command = parseCommandLine(QCoreApplication::arguments());
    if (command.action != CommandLine::Action::Run)
        return finish(command);

    TForm1 Form1;
    setX11WindowClass(Form1, kDesktopId);
    if (command.file)
        Form1.loadWhenShown(*command.file);
    if (command.watch)
        Form1.liveWhenShown();
    Form1.show();
    return QApplication::exec();
}
