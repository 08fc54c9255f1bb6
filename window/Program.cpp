#include "ApplicationTitle.h"
#include "CommandLine.h"
#include "Main.h"
#include "X11Display.h"

#include <QApplication>
#include <QFile>
#include <QProcessEnvironment>

#include <cstdio>

namespace {

// The desktop entry's id: docks find the window's entry and icon by it.
constexpr const char* kDesktopId = "cz.vardello.Viewer";

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(QFile::decodeName(argv[i]));
    // Help, the version and a usage error need no display. The toolkit has not
    // taken its own options yet, so they are left out of this first reading.
    const CommandLine early = parseCommandLine(withoutToolkitOptions(arguments));
    if (early.action == CommandLine::Action::Help || early.action == CommandLine::Action::Version)
        return finish(early);
    // Without a display that answers, the toolkit would abort with a message of its own.
    if (const auto missing =
            missingDisplay(arguments, QProcessEnvironment::systemEnvironment(),
                           [](const QString& display) { return xDisplayAnswers(display.toLocal8Bit()); })) {
        if (early.action == CommandLine::Action::Error)
            return finish(early);
        std::fputs(missing->toLocal8Bit().constData(), stderr);
        return 1;
    }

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
