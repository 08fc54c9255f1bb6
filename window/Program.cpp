#include "ApplicationTitle.h"
#include "CommandLine.h"
#include "DesktopNotifier.h"
#include "HistoryWindow.h"
#include "LoadRecorder.h"
#include "Main.h"
#include "RecordingReader.h"
#include "X11Display.h"

#include <QApplication>
#include <QFile>
#include <QProcessEnvironment>

#include <cstdio>
#include <memory>
#include <optional>
#include <variant>

namespace {

// The desktop entry's id: docks find the window's entry and icon by it.
constexpr const char* kDesktopId = "cz.vardello.Viewer";

// The history window alone, on a recording; closing it ends the program.
int showRecording(const std::string& path)
{
    HistoryWindow window;
    setX11WindowClass(window, kDesktopId);
    if (const std::optional<QString> failure = window.openRecording(QFile::decodeName(QByteArray::fromStdString(path)))) {
        std::fputs(("vardello: " + failure->toLocal8Bit() + "\n").constData(), stderr);
        return 1;
    }
    QObject::connect(&window, &HistoryWindow::quitRequested, &window, &QWidget::close);
    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(QFile::decodeName(argv[i]));
    // Help, the version and a usage error need no display, and without a
    // display that answers the toolkit would abort with a message of its own.
    const CommandLine command = parseCommandLine(argumentsWithoutToolkitOptions(argc, argv));
    std::optional<X11Display> x11;
    const auto xAnswers = [&x11](const QString& display) { return x11.emplace(display).answers(); };
    if (const auto answer =
            answerBeforeToolkit(command, arguments, QProcessEnvironment::systemEnvironment(), xAnswers))
        return finish(*answer);

    // A recording that can't be read is told before the toolkit starts and has its say.
    if (command.history)
        if (auto refused = follow::RecordingReader::open(*command.history);
            std::holds_alternative<follow::StoreError>(refused)) {
            std::fputs(("vardello: " + std::get<follow::StoreError>(refused).message + "\n").c_str(), stderr);
            return 1;
        }
    // A recording that can't be written says so before any window opens; a busy one has a recorder already.
    std::unique_ptr<follow::LoadRecorder> recorder;
    if (command.record) {
        auto opened = follow::RecordingStore::open(command.record->toStdString());
        if (const auto* error = std::get_if<follow::StoreError>(&opened)) {
            std::fputs(("vardello: " + error->message + "\n").c_str(), stderr);
            return error->kind == follow::StoreError::Kind::Busy ? 2 : 1;
        }
        recorder = std::make_unique<follow::LoadRecorder>(std::get<follow::RecordingStore>(std::move(opened)));
    }

    DesktopNotifier::neverLaunchABus();
    QApplication application(argc, argv);
    // The toolkit holds a connection of its own now (X11Display.h says why not before).
    x11.reset();
    QCoreApplication::setApplicationName(applicationTitle(QFile::decodeName(argc > 0 ? argv[0] : "")));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));

    if (command.history)
        return showRecording(*command.history);
    TForm1 Form1;
    setX11WindowClass(Form1, kDesktopId);
    Form1.setPollTiming({std::chrono::seconds(command.interval), 3});
    if (command.file)
        Form1.loadWhenShown(command.fileBytes);
    Form1.watchPlayers(command.notify);
    Form1.setAlertRules(command.alerts);
    if (recorder)
        Form1.recordInto(std::move(recorder));
    if (command.watch)
        Form1.liveWhenShown();
    Form1.show();
    return QApplication::exec();
}
