#include "DumpCommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <cstring>

namespace {

// The given argument that the parser took for the file, byte for byte: a name
// that isn't valid in the local encoding must still open the same file.
std::string fileBytes(int argc, char** argv, const QString& file)
{
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!optionsDone && std::strcmp(arg, "--") == 0) {
            optionsDone = true;
            continue;
        }
        const bool couldBeAFile = optionsDone || arg[0] != '-' || std::strcmp(arg, "-") == 0;
        if (couldBeAFile && QString::fromLocal8Bit(arg) == file)
            return arg;
    }
    return file.toLocal8Bit().toStdString();
}

} // namespace

DumpCommandLine DumpCommandLine::parse(int argc, char** argv)
{
    QCommandLineParser parser;
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption watch(QStringLiteral("watch"));
    const QCommandLineOption help(QStringLiteral("help"));
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption interval(QStringLiteral("interval"), {}, QStringLiteral("SECONDS"));
    parser.addOptions({json, watch, help, version, interval});

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.isEmpty())
        arguments << QStringLiteral("vardello-dump");

    DumpCommandLine line;
    if (!parser.parse(arguments)) {
        line.error = parser.errorText().toStdString();
        return line;
    }
    if (parser.isSet(help)) {
        line.action = Action::Help;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = Action::Version;
        return line;
    }
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        line.error = "no file given";
        return line;
    }
    if (files.size() > 1) {
        line.error = "more than one file";
        return line;
    }
    if (parser.isSet(interval)) {
        bool number = false;
        const int seconds = parser.value(interval).toInt(&number);
        if (!number || seconds < 1) {
            line.error = "--interval takes a whole number of seconds, at least 1";
            return line;
        }
        line.interval = seconds;
    }
    line.action = Action::Dump;
    line.json = parser.isSet(json);
    line.watch = parser.isSet(watch);
    line.file = fileBytes(argc, argv, files.front());
    return line;
}
