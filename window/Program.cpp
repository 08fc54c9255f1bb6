#include "ApplicationTitle.h"
#include "CommandLine.h"
#include "DesktopNotifier.h"
#include "Main.h"
#include "X11Display.h"

#include <QApplication>
#include <QFile>
#include <QProcessEnvironment>

#include <optional>

namespace {

// The desktop entry's id: docks find the window's entry and icon by it.
constexpr const char* kDesktopId = "cz.vardello.Viewer";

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
    // Help, the version and a usage error need no display, and without a
    // display that answers the toolkit would abort with a message of its own.
    std::optional<X11Display> x11;
    const auto xAnswers = [&x11](const QString& display) { return x11.emplace(display).answers(); };
    if (const auto answer = answerBeforeToolkit(arguments, QProcessEnvironment::systemEnvironment(), xAnswers))
        return finish(*answer);

    DesktopNotifier::neverLaunchABus();
    QApplication application(argc, argv);
    // The toolkit holds a connection of its own now (X11Display.h says why not before).
    x11.reset();
    QCoreApplication::setApplicationName(applicationTitle(QFile::decodeName(argc > 0 ? argv[0] : "")));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));
    const CommandLine command = parseCommandLine(QCoreApplication::arguments());
    if (command.action != CommandLine::Action::Run)
        return finish(command);

    TForm1 Form1;
    setX11WindowClass(Form1, kDesktopId);
    Form1.setPollTiming({std::chrono::seconds(command.interval), 3});
    if (command.file)
        Form1.loadWhenShown(givenBytes(argc, argv, *command.file));
    Form1.watchPlayers(command.notify);
    if (command.watch)
        Form1.liveWhenShown();
    Form1.show();
    return QApplication::exec();
}
